// The page's labels. The string table of the configured language comes with `bootstrap`;
// the page's own table below holds, in the same six languages, the texts the string table
// does not carry (and the seven account clean-up texts that only "es" and "en" carry).
// Look-up order: the bootstrap table, the page's table in the language, the page's Spanish.
"use strict";

const I18n = (() => {
  const LANGS = ["es", "en", "pt", "fr", "de", "it"];
  const LANG_NAMES = {
    es: "Español",
    en: "English",
    pt: "Português",
    fr: "Français",
    de: "Deutsch",
    it: "Italiano",
  };

  // key: [es, en, pt, fr, de, it]
  const OWN = {
    nav_support: ["Soporte", "Support", "Suporte", "Assistance", "Hilfe", "Supporto"],
    nav_main: ["Secciones", "Sections", "Seções", "Sections", "Bereiche", "Sezioni"],
    engine_on: ["En marcha", "Running", "Em execução", "En marche", "Läuft", "In esecuzione"],
    engine_off: ["Detenido", "Stopped", "Parado", "Arrêté", "Gestoppt", "Fermo"],
    engine_busy: ["Enviando…", "Sending…", "Enviando…", "Envoi…", "Sende…", "Invio…"],
    engine_cooling: ["En pausa", "Paused", "Em pausa", "En pause", "Pausiert", "In pausa"],
    change_key: ["Cambiar", "Change", "Alterar", "Modifier", "Ändern", "Cambia"],
    daily_left: ["Envíos restantes hoy", "Sends left today", "Envios restantes hoje", "Envois restants aujourd'hui", "Heute verbleibende Sendungen", "Invii rimasti oggi"],
    pacing: ["Límites activos", "Active limits", "Limites ativos", "Limites actives", "Aktive Grenzen", "Limiti attivi"],
    pacing_none: ["Ninguno: cada tecla envía", "None: every press sends", "Nenhum: cada tecla envia", "Aucune : chaque appui envoie", "Keine: jeder Tastendruck sendet", "Nessuno: ogni pressione invia"],
    rt_add: ["+1 RT manual", "+1 Manual RT", "+1 RT manual", "+1 RT manuel", "+1 RT manuell", "+1 RT manuale"],
    rt_adjust: ["Ajuste manual", "Manual adjustment", "Ajuste manual", "Ajustement manuel", "Manuelle Korrektur", "Correzione manuale"],
    rt_adjust_hint: ["Corregí el contador si un envío falló en X o si enviaste uno a mano.", "Correct the counter when a send failed on X or you sent one by hand.", "Corrija o contador se um envio falhou no X ou se você enviou um manualmente.", "Corrigez le compteur si un envoi a échoué sur X ou si vous en avez fait un à la main.", "Korrigiere den Zähler, wenn eine Sendung auf X fehlschlug oder du eine von Hand gesendet hast.", "Correggi il contatore se un invio è fallito su X o se ne hai fatto uno a mano."],
    col_time: ["Hora", "Time", "Hora", "Heure", "Uhrzeit", "Ora"],
    col_profile: ["Perfil", "Profile", "Perfil", "Profil", "Profil", "Profilo"],
    col_message: ["Mensaje", "Message", "Mensagem", "Message", "Nachricht", "Messaggio"],
    profile_active: ["Activo", "Active", "Ativo", "Actif", "Aktiv", "Attivo"],
    btn_use_profile: ["Usar este perfil", "Use this profile", "Usar este perfil", "Utiliser ce profil", "Dieses Profil verwenden", "Usa questo profilo"],
    profile_rotate: ["Rotar perfiles en cada envío", "Rotate profiles on every send", "Alternar perfis a cada envio", "Alterner les profils à chaque envoi", "Profile bei jeder Sendung wechseln", "Ruota i profili a ogni invio"],
    add_profile: ["+ Nuevo perfil", "+ New profile", "+ Novo perfil", "+ Nouveau profil", "+ Neues Profil", "+ Nuovo profilo"],
    profiles_count: ["{n} de 10 perfiles", "{n} of 10 profiles", "{n} de 10 perfis", "{n} profils sur 10", "{n} von 10 Profilen", "{n} profili su 10"],
    links_hint: ["Un link por línea. Se guardan sin parámetros (?…, #…) ni barra final.", "One link per line. They are stored without parameters (?…, #…) or trailing slash.", "Um link por linha. São salvos sem parâmetros (?…, #…) nem barra final.", "Un lien par ligne. Ils sont enregistrés sans paramètres (?…, #…) ni barre finale.", "Ein Link pro Zeile. Gespeichert ohne Parameter (?…, #…) und ohne abschließenden Schrägstrich.", "Un link per riga. Vengono salvati senza parametri (?…, #…) né barra finale."],
    link_input: ["Link nuevo", "New link", "Novo link", "Nouveau lien", "Neuer Link", "Nuovo link"],
    links_count: ["{n} links", "{n} links", "{n} links", "{n} liens", "{n} Links", "{n} link"],
    no_link: ["Sin link", "No link", "Sem link", "Aucun lien", "Kein Link", "Nessun link"],
    links_imported: ["{n} links importados — guardá el perfil para conservarlos", "{n} links imported — save the profile to keep them", "{n} links importados — salve o perfil para mantê-los", "{n} liens importés — enregistrez le profil pour les garder", "{n} Links importiert — speichere das Profil, um sie zu behalten", "{n} link importati — salva il profilo per tenerli"],
    backup_title: ["Backup", "Backup", "Backup", "Sauvegarde", "Backup", "Backup"],
    backup_desc: ["Guardá o recuperá toda tu configuración en un archivo. Las cookies de X nunca se incluyen.", "Save or restore your whole configuration as a file. X cookies are never included.", "Salve ou recupere toda a sua configuração em um arquivo. Os cookies do X nunca são incluídos.", "Enregistrez ou restaurez toute votre configuration dans un fichier. Les cookies X ne sont jamais inclus.", "Sichere oder stelle deine gesamte Konfiguration als Datei wieder her. X-Cookies sind nie enthalten.", "Salva o ripristina tutta la configurazione in un file. I cookie di X non sono mai inclusi."],
    backup_exported: ["✓ Backup exportado", "✓ Backup exported", "✓ Backup exportado", "✓ Sauvegarde exportée", "✓ Backup exportiert", "✓ Backup esportato"],
    backup_imported: ["✓ Backup importado", "✓ Backup imported", "✓ Backup importado", "✓ Sauvegarde importée", "✓ Backup importiert", "✓ Backup importato"],
    backup_invalid: ["El archivo no es un backup de Tavlin", "The file is not a Tavlin backup", "O arquivo não é um backup do Tavlin", "Le fichier n'est pas une sauvegarde Tavlin", "Die Datei ist kein Tavlin-Backup", "Il file non è un backup di Tavlin"],
    cancelled: ["Operación cancelada", "Cancelled", "Operação cancelada", "Opération annulée", "Abgebrochen", "Operazione annullata"],
    unavailable: ["Esta función todavía no está disponible en esta versión", "This feature is not available in this version yet", "Este recurso ainda não está disponível nesta versão", "Cette fonction n'est pas encore disponible dans cette version", "Diese Funktion ist in dieser Version noch nicht verfügbar", "Questa funzione non è ancora disponibile in questa versione"],
    call_failed: ["No se pudo completar: {error}", "Could not complete: {error}", "Não foi possível concluir: {error}", "Impossible de terminer : {error}", "Konnte nicht abgeschlossen werden: {error}", "Impossibile completare: {error}"],
    offline: ["Se perdió la conexión con Tavlin", "Lost the connection to Tavlin", "A conexão com o Tavlin foi perdida", "Connexion à Tavlin perdue", "Verbindung zu Tavlin verloren", "Connessione a Tavlin persa"],
    cancel: ["Cancelar", "Cancel", "Cancelar", "Annuler", "Abbrechen", "Annulla"],
    stay: ["Quedarse", "Stay here", "Ficar", "Rester", "Hierbleiben", "Resta qui"],
    save: ["Guardar", "Save", "Salvar", "Enregistrer", "Speichern", "Salva"],
    create: ["Crear", "Create", "Criar", "Créer", "Erstellen", "Crea"],
    rename: ["Renombrar", "Rename", "Renomear", "Renommer", "Umbenennen", "Rinomina"],
    delete: ["Borrar", "Delete", "Excluir", "Supprimer", "Löschen", "Elimina"],
    copied: ["✓ Copiado", "✓ Copied", "✓ Copiado", "✓ Copié", "✓ Kopiert", "✓ Copiato"],
    saved: ["✓ Guardado", "✓ Saved", "✓ Salvo", "✓ Enregistré", "✓ Gespeichert", "✓ Salvato"],
    groups_title: ["Carpetas", "Folders", "Pastas", "Dossiers", "Ordner", "Cartelle"],
    group_general: ["General", "General", "Geral", "Général", "Allgemein", "Generale"],
    group_new: ["+ Carpeta", "+ Folder", "+ Pasta", "+ Dossier", "+ Ordner", "+ Cartella"],
    group_new_title: ["Nueva carpeta", "New folder", "Nova pasta", "Nouveau dossier", "Neuer Ordner", "Nuova cartella"],
    group_rename_title: ["Renombrar carpeta", "Rename folder", "Renomear pasta", "Renommer le dossier", "Ordner umbenennen", "Rinomina cartella"],
    group_name: ["Nombre de la carpeta", "Folder name", "Nome da pasta", "Nom du dossier", "Ordnername", "Nome della cartella"],
    group_exists: ["Ya existe una carpeta con ese nombre", "A folder with that name already exists", "Já existe uma pasta com esse nome", "Un dossier porte déjà ce nom", "Ein Ordner mit diesem Namen existiert bereits", "Esiste già una cartella con questo nome"],
    group_last: ["No se puede borrar la única carpeta con plantillas", "The only folder with templates cannot be deleted", "Não é possível excluir a única pasta com modelos", "Impossible de supprimer le seul dossier contenant des modèles", "Der einzige Ordner mit Vorlagen kann nicht gelöscht werden", "Non si può eliminare l'unica cartella con modelli"],
    confirm_delete_group: ["¿Borrar la carpeta «{name}» y sus {n} plantillas? Esta acción no se puede deshacer.", "Delete folder “{name}” and its {n} templates? This can't be undone.", "Excluir a pasta «{name}» e seus {n} modelos? Esta ação não pode ser desfeita.", "Supprimer le dossier « {name} » et ses {n} modèles ? Cette action est irréversible.", "Ordner „{name}“ und seine {n} Vorlagen löschen? Das kann nicht rückgängig gemacht werden.", "Eliminare la cartella «{name}» e i suoi {n} modelli? L'azione non può essere annullata."],
    tpl_name: ["Nombre de la plantilla", "Template name", "Nome do modelo", "Nom du modèle", "Vorlagenname", "Nome del modello"],
    tpl_text: ["Texto del mensaje", "Message text", "Texto da mensagem", "Texte du message", "Nachrichtentext", "Testo del messaggio"],
    tpl_delete: ["Borrar plantilla", "Delete template", "Excluir modelo", "Supprimer le modèle", "Vorlage löschen", "Elimina modello"],
    tpl_last: ["La biblioteca necesita al menos una plantilla", "The library needs at least one template", "A biblioteca precisa de pelo menos um modelo", "La bibliothèque doit garder au moins un modèle", "Die Bibliothek braucht mindestens eine Vorlage", "La libreria deve avere almeno un modello"],
    confirm_delete_template: ["¿Borrar la plantilla «{name}»?", "Delete template “{name}”?", "Excluir o modelo «{name}»?", "Supprimer le modèle « {name} » ?", "Vorlage „{name}“ löschen?", "Eliminare il modello «{name}»?"],
    tpl_rotate: ["Rotar plantillas de la carpeta", "Rotate the folder's templates", "Alternar modelos da pasta", "Alterner les modèles du dossier", "Vorlagen des Ordners wechseln", "Ruota i modelli della cartella"],
    tpl_empty: ["(vacía)", "(empty)", "(vazio)", "(vide)", "(leer)", "(vuoto)"],
    tpl_placeholders: ["Placeholders: {LINK} link del perfil · {RT} número de envío · {EMOJI} · {FECHA} · {HORA} · {RANDOM} · spintax {hola|buenas}", "Placeholders: {LINK} profile link · {RT} send number · {EMOJI} · {DATE} · {TIME} · {RANDOM} · spintax {hi|hello}", "Placeholders: {LINK} link do perfil · {RT} número do envio · {EMOJI} · {DATA} · {HORA} · {ALEATORIO} · spintax {oi|olá}", "Placeholders : {LINK} lien du profil · {RT} numéro d'envoi · {EMOJI} · {DATE} · {HEURE} · {ALEATOIRE} · spintax {salut|bonjour}", "Platzhalter: {LINK} Profil-Link · {RT} Sendungsnummer · {EMOJI} · {DATUM} · {ZEIT} · {ZUFALL} · Spintax {hallo|hi}", "Segnaposto: {LINK} link del profilo · {RT} numero d'invio · {EMOJI} · {DATA} · {ORA} · {CASUALE} · spintax {ciao|salve}"],
    chars_count: ["{n} / 280 caracteres (variante más larga)", "{n} / 280 characters (longest variant)", "{n} / 280 caracteres (variante mais longa)", "{n} / 280 caractères (variante la plus longue)", "{n} / 280 Zeichen (längste Variante)", "{n} / 280 caratteri (variante più lunga)"],
    chars_preview: ["{n} / 280 caracteres", "{n} / 280 characters", "{n} / 280 caracteres", "{n} / 280 caractères", "{n} / 280 Zeichen", "{n} / 280 caratteri"],
    chars_over: ["Supera el límite de X de 280 caracteres", "Exceeds X's 280-character limit", "Excede o limite de 280 caracteres do X", "Dépasse la limite de 280 caractères de X", "Überschreitet das X-Limit von 280 Zeichen", "Supera il limite di 280 caratteri di X"],
    sp_extra_close: ["Hay una llave «}» de más (llaves desbalanceadas)", "There is an extra “}” (unbalanced braces)", "Há uma chave «}» a mais (chaves desbalanceadas)", "Il y a une accolade « } » en trop (accolades déséquilibrées)", "Eine „}“ zu viel (unausgeglichene Klammern)", "C'è una graffa «}» di troppo (graffe sbilanciate)"],
    sp_unclosed: ["Falta cerrar una llave «{» (llaves desbalanceadas)", "A “{” is never closed (unbalanced braces)", "Falta fechar uma chave «{» (chaves desbalanceadas)", "Une accolade « { » n'est pas fermée (accolades déséquilibrées)", "Eine „{“ wird nicht geschlossen (unausgeglichene Klammern)", "Manca la chiusura di una graffa «{» (graffe sbilanciate)"],
    sp_empty_group: ["Grupo vacío {} en la plantilla", "Empty group {} in the template", "Grupo vazio {} no modelo", "Groupe vide {} dans le modèle", "Leere Gruppe {} in der Vorlage", "Gruppo vuoto {} nel modello"],
    sp_empty_option: ["Opción vacía en {{group}}", "Empty option in {{group}}", "Opção vazia em {{group}}", "Option vide dans {{group}}", "Leere Option in {{group}}", "Opzione vuota in {{group}}"],
    preview_refresh: ["↻ Otra variante", "↻ Another variant", "↻ Outra variante", "↻ Autre variante", "↻ Andere Variante", "↻ Altra variante"],
    preview_no_link: ["El perfil activo no tiene link: {LINK} queda vacío", "The active profile has no link: {LINK} stays empty", "O perfil ativo não tem link: {LINK} fica vazio", "Le profil actif n'a pas de lien : {LINK} reste vide", "Das aktive Profil hat keinen Link: {LINK} bleibt leer", "Il profilo attivo non ha link: {LINK} resta vuoto"],
    wm_title: ["Firma de Tavlin", "Tavlin signature", "Assinatura do Tavlin", "Signature Tavlin", "Tavlin-Signatur", "Firma di Tavlin"],
    wm_remove: ["Quitar la firma de los mensajes", "Remove the signature from messages", "Remover a assinatura das mensagens", "Retirer la signature des messages", "Signatur aus Nachrichten entfernen", "Togli la firma dai messaggi"],
    wm_hint: ["Cada mensaje termina con esta firma, salvo que la quites:", "Every message ends with this signature unless you remove it:", "Cada mensagem termina com esta assinatura, a menos que você a remova:", "Chaque message se termine par cette signature, sauf si vous la retirez :", "Jede Nachricht endet mit dieser Signatur, außer du entfernst sie:", "Ogni messaggio termina con questa firma, a meno che tu non la tolga:"],
    emoji_input: ["Emoji", "Emoji", "Emoji", "Emoji", "Emoji", "Emoji"],
    emoji_remove: ["Quitar {e}", "Remove {e}", "Remover {e}", "Retirer {e}", "{e} entfernen", "Togli {e}"],
    settings_cards: ["Secciones de ajustes", "Settings sections", "Seções de configurações", "Sections des paramètres", "Einstellungsbereiche", "Sezioni delle impostazioni"],
    hk_suppress: ["Bloquear el botón lateral para los demás programas", "Withhold the side button from other programs", "Bloquear o botão lateral para os outros programas", "Réserver le bouton latéral à Tavlin", "Seitentaste für andere Programme sperren", "Blocca il tasto laterale per gli altri programmi"],
    hk_suppress_hint: ["Solo con un botón lateral: el navegador no recibe el clic (no vuelve atrás).", "Side buttons only: the browser does not get the click (no going back).", "Só com botão lateral: o navegador não recebe o clique (não volta a página).", "Boutons latéraux seulement : le navigateur ne reçoit pas le clic (pas de retour arrière).", "Nur bei Seitentasten: Der Browser bekommt den Klick nicht (kein Zurück).", "Solo tasti laterali: il browser non riceve il clic (niente pagina indietro)."],
    rt_mode: ["Número de {RT}", "{RT} number", "Número de {RT}", "Numéro {RT}", "{RT}-Nummer", "Numero di {RT}"],
    rt_mode_total: ["Total acumulado", "All-time total", "Total acumulado", "Total cumulé", "Gesamtsumme", "Totale accumulato"],
    rt_mode_session: ["Esta sesión", "This session", "Esta sessão", "Cette session", "Diese Sitzung", "Questa sessione"],
    delete_link: ["Borrar el link del campo después de la tarjeta", "Delete the link from the box once the card shows", "Apagar o link do campo depois do cartão", "Effacer le lien du champ après la carte", "Link nach der Vorschaukarte aus dem Feld löschen", "Cancella il link dal campo dopo la scheda"],
    verify_clipboard: ["Comprobar el portapapeles antes de pegar", "Check the clipboard before pasting", "Verificar a área de transferência antes de colar", "Vérifier le presse-papiers avant de coller", "Zwischenablage vor dem Einfügen prüfen", "Verifica gli appunti prima di incollare"],
    dm_mode: ["Modo mensaje directo", "Direct-message mode", "Modo mensagem direta", "Mode message privé", "Direktnachrichten-Modus", "Modalità messaggio diretto"],
    dm_settle: ["Espera antes de enviar el mensaje directo (ms)", "Wait before sending the direct message (ms)", "Espera antes de enviar a mensagem direta (ms)", "Attente avant d'envoyer le message privé (ms)", "Wartezeit vor dem Senden der Direktnachricht (ms)", "Attesa prima di inviare il messaggio diretto (ms)"],
    dc_enable: ["Activar tope diario", "Enable daily cap", "Ativar limite diário", "Activer le plafond quotidien", "Tageslimit aktivieren", "Attiva limite giornaliero"],
    dc_max: ["Máximo de envíos por día", "Maximum sends per day", "Máximo de envios por dia", "Envois maximum par jour", "Maximale Sendungen pro Tag", "Invii massimi al giorno"],
    wg_card: ["Protección de ventana", "Window guard", "Proteção de janela", "Protection de fenêtre", "Fensterschutz", "Protezione finestra"],
    wg_desc: ["Tavlin solo envía si el título de la ventana activa contiene alguna de estas palabras (por ejemplo, el nombre de X).", "Tavlin only sends when the active window's title contains one of these words (for example X's name).", "O Tavlin só envia se o título da janela ativa contiver alguma destas palavras (por exemplo, o nome do X).", "Tavlin n'envoie que si le titre de la fenêtre active contient l'un de ces mots (par exemple le nom de X).", "Tavlin sendet nur, wenn der Titel des aktiven Fensters eines dieser Wörter enthält (zum Beispiel den Namen von X).", "Tavlin invia solo se il titolo della finestra attiva contiene una di queste parole (per esempio il nome di X)."],
    wg_enable: ["Activar protección de ventana", "Enable window guard", "Ativar proteção de janela", "Activer la protection de fenêtre", "Fensterschutz aktivieren", "Attiva protezione finestra"],
    wg_keywords: ["Palabras clave (una por línea)", "Keywords (one per line)", "Palavras-chave (uma por linha)", "Mots-clés (un par ligne)", "Schlüsselwörter (eines pro Zeile)", "Parole chiave (una per riga)"],
    theme_label: ["Tema", "Theme", "Tema", "Thème", "Design", "Tema"],
    accent_custom: ["Color propio", "Custom colour", "Cor própria", "Couleur personnalisée", "Eigene Farbe", "Colore personalizzato"],
    accent_recent: ["Recientes", "Recent", "Recentes", "Récentes", "Zuletzt", "Recenti"],
    accent_pick: ["Acento {name}", "{name} accent", "Destaque {name}", "Accent {name}", "Akzent {name}", "Accento {name}"],
    wheel_lines: ["Líneas por giro de la rueda", "Lines per wheel notch", "Linhas por giro da roda", "Lignes par cran de molette", "Zeilen pro Radraste", "Righe per scatto della rotella"],
    wheel_apply: ["Aplicar", "Apply", "Aplicar", "Appliquer", "Anwenden", "Applica"],
    wheel_unsupported: ["Este sistema no permite cambiarlo desde Tavlin", "This system does not let Tavlin change it", "Este sistema não permite alterá-lo pelo Tavlin", "Ce système ne permet pas de le modifier depuis Tavlin", "Dieses System erlaubt keine Änderung durch Tavlin", "Questo sistema non permette di cambiarlo da Tavlin"],
    wheel_set: ["✓ Rueda: {n} líneas por giro", "✓ Wheel: {n} lines per notch", "✓ Roda: {n} linhas por giro", "✓ Molette : {n} lignes par cran", "✓ Rad: {n} Zeilen pro Raste", "✓ Rotella: {n} righe per scatto"],
    sound_test_missing: ["Probá el sonido con un envío real", "Try the sound with a real send", "Teste o som com um envio real", "Testez le son avec un vrai envoi", "Teste den Ton mit einer echten Sendung", "Prova il suono con un invio reale"],
    hours: ["{h}:00", "{h}:00", "{h}:00", "{h}h", "{h}:00 Uhr", "{h}:00"],
    stat_today_profile: ["Perfil activo", "Active profile", "Perfil ativo", "Profil actif", "Aktives Profil", "Profilo attivo"],
    csv_done: ["✓ Historial exportado", "✓ History exported", "✓ Histórico exportado", "✓ Historique exporté", "✓ Verlauf exportiert", "✓ Cronologia esportata"],
    insp_likes: ["Me gusta", "Likes", "Curtidas", "J'aime", "Likes", "Mi piace"],
    insp_replies: ["Respuestas", "Replies", "Respostas", "Réponses", "Antworten", "Risposte"],
    insp_created: ["Publicado", "Posted", "Publicado", "Publié", "Veröffentlicht", "Pubblicato"],
    insp_open: ["Abrir el tweet", "Open the post", "Abrir o post", "Ouvrir le post", "Post öffnen", "Apri il post"],
    busy: ["Consultando…", "Loading…", "Consultando…", "Chargement…", "Lädt…", "Caricamento…"],
    media_title: ["Búsqueda de media", "Media search", "Busca de mídia", "Recherche de médias", "Mediensuche", "Ricerca media"],
    media_desc: ["Mirá las fotos y videos recientes de una o varias cuentas.", "See the recent photos and videos of one or more accounts.", "Veja as fotos e vídeos recentes de uma ou várias contas.", "Voyez les photos et vidéos récentes d'un ou plusieurs comptes.", "Sieh dir die neuesten Fotos und Videos eines oder mehrerer Konten an.", "Guarda le foto e i video recenti di uno o più account."],
    media_accounts: ["Cuentas (separadas por comas o espacios)", "Accounts (separated by commas or spaces)", "Contas (separadas por vírgulas ou espaços)", "Comptes (séparés par des virgules ou des espaces)", "Konten (durch Kommas oder Leerzeichen getrennt)", "Account (separati da virgole o spazi)"],
    media_originals: ["Solo posts originales (sin retweets ni respuestas)", "Original posts only (no reposts or replies)", "Só posts originais (sem retweets nem respostas)", "Posts originaux seulement (sans reposts ni réponses)", "Nur eigene Posts (keine Reposts oder Antworten)", "Solo post originali (niente repost né risposte)"],
    media_search: ["Buscar media", "Search media", "Buscar mídia", "Rechercher", "Medien suchen", "Cerca media"],
    media_open: ["Abrir pestaña de media", "Open media tab", "Abrir aba de mídia", "Ouvrir l'onglet médias", "Medien-Tab öffnen", "Apri scheda media"],
    media_none: ["Sin media en los posts recientes", "No media in the recent posts", "Sem mídia nos posts recentes", "Aucun média dans les posts récents", "Keine Medien in den neuesten Posts", "Nessun media nei post recenti"],
    media_count: ["{n} posts con media", "{n} posts with media", "{n} posts com mídia", "{n} posts avec médias", "{n} Posts mit Medien", "{n} post con media"],
    media_need_account: ["Escribí al menos una cuenta", "Enter at least one account", "Escreva pelo menos uma conta", "Saisissez au moins un compte", "Gib mindestens ein Konto ein", "Scrivi almeno un account"],
    media_video: ["Video", "Video", "Vídeo", "Vidéo", "Video", "Video"],
    adv_title: ["Avanzado (NSFW)", "Advanced (NSFW)", "Avançado (NSFW)", "Avancé (NSFW)", "Erweitert (NSFW)", "Avanzate (NSFW)"],
    adv_desc: ["Con las cookies de tu sesión de X, la búsqueda también ve la media que X oculta sin iniciar sesión. Se guardan protegidas en este equipo y nunca se muestran de nuevo.", "With your X session cookies the search also sees media that X hides when signed out. They are stored protected on this computer and never shown again.", "Com os cookies da sua sessão do X, a busca também vê a mídia que o X oculta sem login. Ficam protegidos neste computador e nunca são mostrados de novo.", "Avec les cookies de votre session X, la recherche voit aussi les médias masqués hors connexion. Ils sont stockés protégés sur cet ordinateur et jamais réaffichés.", "Mit den Cookies deiner X-Sitzung sieht die Suche auch Medien, die X ohne Anmeldung verbirgt. Sie werden geschützt auf diesem Rechner gespeichert und nie wieder angezeigt.", "Con i cookie della tua sessione X, la ricerca vede anche i media che X nasconde senza accesso. Vengono salvati protetti su questo computer e non vengono mai più mostrati."],
    cookie_auth: ["Cookie auth_token", "auth_token cookie", "Cookie auth_token", "Cookie auth_token", "Cookie auth_token", "Cookie auth_token"],
    cookie_ct0: ["Cookie ct0", "ct0 cookie", "Cookie ct0", "Cookie ct0", "Cookie ct0", "Cookie ct0"],
    cookies_save: ["Guardar cookies", "Save cookies", "Salvar cookies", "Enregistrer les cookies", "Cookies speichern", "Salva cookie"],
    cookies_clear: ["Borrar cookies", "Clear cookies", "Apagar cookies", "Effacer les cookies", "Cookies löschen", "Cancella cookie"],
    cookies_saved: ["✓ Cookies guardadas", "✓ Cookies saved", "✓ Cookies salvos", "✓ Cookies enregistrés", "✓ Cookies gespeichert", "✓ Cookie salvati"],
    cookies_cleared: ["✓ Cookies borradas", "✓ Cookies cleared", "✓ Cookies apagados", "✓ Cookies effacés", "✓ Cookies gelöscht", "✓ Cookie cancellati"],
    cookies_set: ["Hay cookies guardadas", "Cookies are saved", "Há cookies salvos", "Des cookies sont enregistrés", "Cookies sind gespeichert", "Ci sono cookie salvati"],
    cookies_none: ["Sin cookies: solo búsqueda pública", "No cookies: public search only", "Sem cookies: só busca pública", "Pas de cookies : recherche publique seulement", "Keine Cookies: nur öffentliche Suche", "Nessun cookie: solo ricerca pubblica"],
    ext_title: ["Extensión del navegador", "Browser extension", "Extensão do navegador", "Extension du navigateur", "Browser-Erweiterung", "Estensione del browser"],
    ext_desc: ["Abrí la carpeta de la extensión y cargala en tu navegador como extensión descomprimida.", "Open the extension's folder and load it in your browser as an unpacked extension.", "Abra a pasta da extensão e carregue-a no navegador como extensão descompactada.", "Ouvrez le dossier de l'extension et chargez-la dans votre navigateur comme extension non empaquetée.", "Öffne den Ordner der Erweiterung und lade sie im Browser als entpackte Erweiterung.", "Apri la cartella dell'estensione e caricala nel browser come estensione non pacchettizzata."],
    ext_btn: ["Abrir carpeta de la extensión", "Open extension folder", "Abrir pasta da extensão", "Ouvrir le dossier de l'extension", "Erweiterungsordner öffnen", "Apri cartella dell'estensione"],
    ext_opened: ["Carpeta: {path}", "Folder: {path}", "Pasta: {path}", "Dossier : {path}", "Ordner: {path}", "Cartella: {path}"],
    ext_missing: ["La carpeta de la extensión no está instalada", "The extension folder is not installed", "A pasta da extensão não está instalada", "Le dossier de l'extension n'est pas installé", "Der Erweiterungsordner ist nicht installiert", "La cartella dell'estensione non è installata"],
    upd_available: ["Tavlin {v} está disponible", "Tavlin {v} is available", "Tavlin {v} está disponível", "Tavlin {v} est disponible", "Tavlin {v} ist verfügbar", "Tavlin {v} è disponibile"],
    upd_now: ["Actualizar ahora", "Update now", "Atualizar agora", "Mettre à jour", "Jetzt aktualisieren", "Aggiorna ora"],
    upd_get: ["Descargar", "Download", "Baixar", "Télécharger", "Herunterladen", "Scarica"],
    upd_later: ["Más tarde", "Later", "Mais tarde", "Plus tard", "Später", "Più tardi"],
    upd_working: ["Actualizando… Tavlin se reinicia solo", "Updating… Tavlin restarts by itself", "Atualizando… o Tavlin reinicia sozinho", "Mise à jour… Tavlin redémarre tout seul", "Aktualisiere… Tavlin startet von selbst neu", "Aggiornamento… Tavlin si riavvia da solo"],
    wn_title: ["Novedades de Tavlin {v}", "What's new in Tavlin {v}", "Novidades do Tavlin {v}", "Nouveautés de Tavlin {v}", "Neu in Tavlin {v}", "Novità di Tavlin {v}"],
    wn_close: ["Entendido", "Got it", "Entendi", "Compris", "Verstanden", "Ho capito"],
    wn_open: ["Ver novedades", "See what's new", "Ver novidades", "Voir les nouveautés", "Neuigkeiten ansehen", "Vedi le novità"],
    wn_empty: ["No hay notas de versión disponibles", "No release notes available", "Não há notas de versão disponíveis", "Aucune note de version disponible", "Keine Versionshinweise verfügbar", "Nessuna nota di rilascio disponibile"],
    version_label: ["Versión {v}", "Version {v}", "Versão {v}", "Version {v}", "Version {v}", "Versione {v}"],
    sup_title: ["Contactar a soporte", "Contact support", "Falar com o suporte", "Contacter l'assistance", "Support kontaktieren", "Contatta il supporto"],
    sup_desc: ["Contanos qué pasó; te respondemos por e-mail si nos dejás uno.", "Tell us what happened; we reply by e-mail if you leave one.", "Conte o que aconteceu; respondemos por e-mail se você deixar um.", "Dites-nous ce qui s'est passé ; nous répondons par e-mail si vous en laissez un.", "Erzähl uns, was passiert ist; wir antworten per E-Mail, wenn du eine hinterlässt.", "Raccontaci cosa è successo; rispondiamo via e-mail se ne lasci una."],
    sup_subject: ["Asunto", "Subject", "Assunto", "Objet", "Betreff", "Oggetto"],
    sup_message: ["Mensaje", "Message", "Mensagem", "Message", "Nachricht", "Messaggio"],
    sup_email: ["E-mail (opcional)", "E-mail (optional)", "E-mail (opcional)", "E-mail (facultatif)", "E-Mail (optional)", "E-mail (facoltativa)"],
    sup_send: ["Enviar a soporte", "Send to support", "Enviar ao suporte", "Envoyer", "An den Support senden", "Invia al supporto"],
    sup_sent: ["✓ Mensaje enviado. ¡Gracias!", "✓ Message sent. Thank you!", "✓ Mensagem enviada. Obrigado!", "✓ Message envoyé. Merci !", "✓ Nachricht gesendet. Danke!", "✓ Messaggio inviato. Grazie!"],
    fb_title: ["Tu opinión", "Your feedback", "Sua opinião", "Votre avis", "Deine Meinung", "La tua opinione"],
    fb_desc: ["¿Qué te parece Tavlin? Una calificación sola ya nos ayuda.", "What do you think of Tavlin? A rating alone already helps.", "O que você acha do Tavlin? Só a nota já ajuda.", "Que pensez-vous de Tavlin ? Une note suffit déjà.", "Wie findest du Tavlin? Schon eine Bewertung hilft.", "Cosa ne pensi di Tavlin? Anche solo un voto ci aiuta."],
    fb_rating: ["Calificación", "Rating", "Nota", "Note", "Bewertung", "Voto"],
    fb_star: ["{n} de 5", "{n} of 5", "{n} de 5", "{n} sur 5", "{n} von 5", "{n} su 5"],
    fb_message: ["Comentario (opcional)", "Comment (optional)", "Comentário (opcional)", "Commentaire (facultatif)", "Kommentar (optional)", "Commento (facoltativo)"],
    fb_contact: ["Pueden contactarme por e-mail", "You may contact me by e-mail", "Podem me contatar por e-mail", "Vous pouvez me contacter par e-mail", "Ihr dürft mich per E-Mail kontaktieren", "Potete contattarmi via e-mail"],
    fb_send: ["Enviar opinión", "Send feedback", "Enviar opinião", "Envoyer l'avis", "Feedback senden", "Invia opinione"],
    fb_sent: ["✓ ¡Gracias por tu opinión!", "✓ Thanks for your feedback!", "✓ Obrigado pela sua opinião!", "✓ Merci pour votre avis !", "✓ Danke für dein Feedback!", "✓ Grazie per la tua opinione!"],
    fb_need_rating: ["Elegí una calificación de 1 a 5", "Choose a rating from 1 to 5", "Escolha uma nota de 1 a 5", "Choisissez une note de 1 à 5", "Wähle eine Bewertung von 1 bis 5", "Scegli un voto da 1 a 5"],
    fb_prompt: ["¿Te está sirviendo Tavlin? Contanos qué te parece.", "Is Tavlin working for you? Tell us what you think.", "O Tavlin está ajudando? Conte o que achou.", "Tavlin vous est utile ? Dites-nous ce que vous en pensez.", "Hilft dir Tavlin? Sag uns, was du denkst.", "Tavlin ti è utile? Dicci cosa ne pensi."],
    fb_prompt_go: ["Dejar opinión", "Leave feedback", "Deixar opinião", "Donner mon avis", "Feedback geben", "Lascia un'opinione"],
    fb_prompt_dismiss: ["No, gracias", "No, thanks", "Não, obrigado", "Non merci", "Nein, danke", "No, grazie"],
    // The account clean-up texts: the string table carries them for "es" and "en" only.
    cl_title: ["Limpieza de cuenta", "Account clean-up", "Limpeza da conta", "Nettoyage du compte", "Konto aufräumen", "Pulizia dell'account"],
    cl_desc: ["", "", "Desfaça seus retweets ou apague todo o conteúdo da sua conta (retweets, posts e curtidas) direto da sua sessão do X no navegador.", "Annulez vos reposts ou effacez tout le contenu de votre compte (reposts, posts et j'aime) directement depuis votre session X dans le navigateur.", "Nimm deine Reposts zurück oder lösche alle Inhalte deines Kontos (Reposts, Posts und Likes) direkt aus deiner X-Sitzung im Browser.", "Annulla i tuoi repost o cancella tutto il contenuto del tuo account (repost, post e mi piace) direttamente dalla tua sessione X nel browser."],
    cl_note: ["", "", "Deixe a aba do X aberta enquanto a limpeza durar. O X limita as ações por hora, então com muito conteúdo pode demorar bastante.", "Laissez l'onglet X ouvert pendant le nettoyage. X limite les actions par heure : avec beaucoup de contenu, cela peut prendre un moment.", "Lass den X-Tab während des Aufräumens offen. X begrenzt die Aktionen pro Stunde, bei viel Inhalt kann es also dauern.", "Lascia aperta la scheda di X durante la pulizia. X limita le azioni all'ora, quindi con molti contenuti può richiedere un po'."],
    cl_how: ["La limpieza la hace la extensión en tu pestaña de X.", "The extension does the clean-up in your X tab.", "A limpeza é feita pela extensão na sua aba do X.", "Le nettoyage est fait par l'extension dans votre onglet X.", "Das Aufräumen erledigt die Erweiterung in deinem X-Tab.", "La pulizia la fa l'estensione nella tua scheda di X."],
    // Trigger labels
    hk_right_click: ["Clic derecho", "Right click", "Clique direito", "Clic droit", "Rechtsklick", "Clic destro"],
    hk_button_side1: ["Botón lateral 1", "Side button 1", "Botão lateral 1", "Bouton latéral 1", "Seitentaste 1", "Tasto laterale 1"],
    hk_button_side2: ["Botón lateral 2", "Side button 2", "Botão lateral 2", "Bouton latéral 2", "Seitentaste 2", "Tasto laterale 2"],
    hk_insert: ["Insert", "Insert", "Insert", "Inser", "Einfg", "Ins"],
    hk_pause: ["Pause", "Pause", "Pause", "Pause", "Pause", "Pausa"],
    hk_num_lock: ["Bloq Num", "Num Lock", "Num Lock", "Verr Num", "Num", "Bloc Num"],
    hk_scroll_lock: ["Bloq Despl", "Scroll Lock", "Scroll Lock", "Arrêt défil", "Rollen", "Bloc Scorr"],
  };

  let strings = {};
  let lang = "es";

  function fill(text, vars) {
    if (!vars) return text;
    return text.replace(/\{(\w+)\}/g, (m, k) =>
      Object.prototype.hasOwnProperty.call(vars, k) ? String(vars[k]) : m,
    );
  }

  return {
    LANGS,
    LANG_NAMES,
    // `table` is the bootstrap's string table; `code` the configured language.
    load(table, code) {
      strings = table && typeof table === "object" ? table : {};
      lang = LANGS.includes(code) ? code : "es";
    },
    lang() {
      return lang;
    },
    has(key) {
      return this.raw(key) !== "";
    },
    raw(key) {
      if (Object.prototype.hasOwnProperty.call(strings, key) && typeof strings[key] === "string") {
        return strings[key];
      }
      const row = OWN[key];
      if (row) return row[LANGS.indexOf(lang)] || row[0];
      return "";
    },
    // The label of `key` with `{name}`-style holes filled from `vars`; the key itself
    // when no table has it, so a missing text shows plainly during development.
    t(key, vars) {
      const text = this.raw(key);
      return fill(text === "" ? key : text, vars);
    },
    ownKeys() {
      return Object.keys(OWN);
    },
  };
})();
