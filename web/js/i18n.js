// The page's labels. The string table of the configured language comes with `bootstrap`;
// the page's own table below holds, in the same six languages, the texts the string table
// does not carry (and the account clean-up texts that only "es" and "en" carry there).
// Look-up order: the bootstrap table, the page's table in the language, the page's Spanish.

export const I18n = (() => {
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
    // The engine's and the bridge's status lines, by the key the state record carries; the
    // Spanish column is the bridge's own text, letter for letter.
    eng_ready: ["Tavlin listo", "Tavlin ready", "Tavlin pronto", "Tavlin prêt", "Tavlin bereit", "Tavlin pronto"],
    eng_stopped: ["Detenido", "Stopped", "Parado", "Arrêté", "Gestoppt", "Fermo"],
    eng_input_unavailable: ["⚠ {input} no disponible", "⚠ {input} not available", "⚠ {input} indisponível", "⚠ {input} indisponible", "⚠ {input} nicht verfügbar", "⚠ {input} non disponibile"],
    eng_input_global: ["Entrada global ({system})", "Global input ({system})", "Entrada global ({system})", "Saisie globale ({system})", "Globale Eingabe ({system})", "Input globale ({system})"],
    eng_hook_failed: ["⚠ No pude escuchar la tecla {hotkey}: {error}", "⚠ Could not listen for the key {hotkey}: {error}", "⚠ Não consegui escutar a tecla {hotkey}: {error}", "⚠ Impossible d'écouter la touche {hotkey} : {error}", "⚠ Konnte die Taste {hotkey} nicht abhören: {error}", "⚠ Impossibile ascoltare il tasto {hotkey}: {error}"],
    eng_active: ["✦ Tavlin activo  ·  tecla: {hotkey}", "✦ Tavlin active  ·  key: {hotkey}", "✦ Tavlin ativo  ·  tecla: {hotkey}", "✦ Tavlin actif  ·  touche : {hotkey}", "✦ Tavlin aktiv  ·  Taste: {hotkey}", "✦ Tavlin attivo  ·  tasto: {hotkey}"],
    eng_schedule: ["⏰ Fuera del horario activo  ({start}:00 – {end}:00)", "⏰ Outside the active hours  ({start}:00 – {end}:00)", "⏰ Fora do horário ativo  ({start}:00 – {end}:00)", "⏰ Hors des heures actives  ({start}:00 – {end}:00)", "⏰ Außerhalb der aktiven Zeit  ({start}:00 – {end}:00)", "⏰ Fuori dall'orario attivo  ({start}:00 – {end}:00)"],
    eng_cooling: ["❄ Cooldown activo — {left} restantes", "❄ Cooldown on — {left} left", "❄ Pausa ativa — faltam {left}", "❄ Pause active — encore {left}", "❄ Pause aktiv — noch {left}", "❄ Pausa attiva — mancano {left}"],
    eng_daily_cap: ["🚫 Tope diario alcanzado ({cap}) — pausá hasta mañana", "🚫 Daily cap reached ({cap}) — pause until tomorrow", "🚫 Limite diário atingido ({cap}) — pause até amanhã", "🚫 Plafond quotidien atteint ({cap}) — faites une pause jusqu'à demain", "🚫 Tageslimit erreicht ({cap}) — pausiere bis morgen", "🚫 Limite giornaliero raggiunto ({cap}) — fermati fino a domani"],
    eng_window_guard: ["⚠ Ventana activa «{title}» no parece X — no envié (revisá el foco)", "⚠ The active window “{title}” does not look like X — not sent (check the focus)", "⚠ A janela ativa «{title}» não parece o X — não enviei (verifique o foco)", "⚠ La fenêtre active « {title} » ne ressemble pas à X — rien envoyé (vérifiez le focus)", "⚠ Das aktive Fenster „{title}“ sieht nicht nach X aus — nicht gesendet (prüfe den Fokus)", "⚠ La finestra attiva «{title}» non sembra X — non inviato (controlla il focus)"],
    eng_window_guard_untitled: ["⚠ Ventana activa «(sin título)» no parece X — no envié (revisá el foco)", "⚠ The active window (untitled) does not look like X — not sent (check the focus)", "⚠ A janela ativa (sem título) não parece o X — não enviei (verifique o foco)", "⚠ La fenêtre active (sans titre) ne ressemble pas à X — rien envoyé (vérifiez le focus)", "⚠ Das aktive Fenster (ohne Titel) sieht nicht nach X aus — nicht gesendet (prüfe den Fokus)", "⚠ La finestra attiva (senza titolo) non sembra X — non inviato (controlla il focus)"],
    eng_min_interval: ["⏳ Intervalo mínimo — esperá {seconds}s más", "⏳ Minimum interval — wait {seconds}s more", "⏳ Intervalo mínimo — espere mais {seconds}s", "⏳ Intervalle minimal — attendez encore {seconds} s", "⏳ Mindestabstand — warte noch {seconds} s", "⏳ Intervallo minimo — aspetta ancora {seconds}s"],
    eng_rate_limit: ["⚠ Límite de velocidad alcanzado", "⚠ Rate limit reached", "⚠ Limite de velocidade atingido", "⚠ Limite de cadence atteinte", "⚠ Tempolimit erreicht", "⚠ Limite di velocità raggiunto"],
    eng_error: ["✗ Error: {error}", "✗ Error: {error}", "✗ Erro: {error}", "✗ Erreur : {error}", "✗ Fehler: {error}", "✗ Errore: {error}"],
    eng_cooldown_started: ["❄ Cooldown activado — pausa de {minutes} min", "❄ Cooldown started — {minutes} min pause", "❄ Pausa ativada — {minutes} min", "❄ Pause activée — {minutes} min", "❄ Pause gestartet — {minutes} Min.", "❄ Pausa attivata — {minutes} min"],
    eng_cooldown_done: ["✦ Cooldown completado — motor activo", "✦ Cooldown over — engine running", "✦ Pausa concluída — motor ativo", "✦ Pause terminée — moteur actif", "✦ Pause beendet — Motor läuft", "✦ Pausa finita — motore attivo"],
    eng_cooldown_cancelled: ["✦ Cooldown cancelado — motor activo", "✦ Cooldown cancelled — engine running", "✦ Pausa cancelada — motor ativo", "✦ Pause annulée — moteur actif", "✦ Pause abgebrochen — Motor läuft", "✦ Pausa annullata — motore attivo"],
    eng_executing: ["⟳ Ejecutando…", "⟳ Running…", "⟳ Executando…", "⟳ Exécution…", "⟳ Wird ausgeführt…", "⟳ In esecuzione…"],
    eng_clipboard_unconfirmed: ["✗ Portapapeles no confirmado — envío cancelado (reintentá)", "✗ Clipboard not confirmed — send cancelled (try again)", "✗ Área de transferência não confirmada — envio cancelado (tente de novo)", "✗ Presse-papiers non confirmé — envoi annulé (réessayez)", "✗ Zwischenablage nicht bestätigt — Senden abgebrochen (versuch es erneut)", "✗ Appunti non confermati — invio annullato (riprova)"],
    eng_unlink_unconfirmed: ["✗ No pude confirmar el borrado del link — quedó con el link", "✗ Could not confirm the link was removed — it kept the link", "✗ Não consegui confirmar a remoção do link — ficou com o link", "✗ Impossible de confirmer la suppression du lien — il est resté", "✗ Entfernen des Links nicht bestätigt — der Link blieb drin", "✗ Impossibile confermare la rimozione del link — è rimasto"],
    eng_link_not_found: ["⚠ No encontré el link en el mensaje — no lo borré", "⚠ The link was not in the message — not removed", "⚠ Não encontrei o link na mensagem — não o removi", "⚠ Lien introuvable dans le message — non supprimé", "⚠ Link nicht in der Nachricht gefunden — nicht entfernt", "⚠ Link non trovato nel messaggio — non rimosso"],
    eng_sent: ["✦ #{n}  ·  sesión {session}  ·  total {total}", "✦ #{n}  ·  session {session}  ·  total {total}", "✦ #{n}  ·  sessão {session}  ·  total {total}", "✦ #{n}  ·  session {session}  ·  total {total}", "✦ #{n}  ·  Sitzung {session}  ·  gesamt {total}", "✦ #{n}  ·  sessione {session}  ·  totale {total}"],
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
    links_count: [{ one: "{n} link", other: "{n} links" }, { one: "{n} link", other: "{n} links" }, { one: "{n} link", other: "{n} links" }, { one: "{n} lien", other: "{n} liens" }, { one: "{n} Link", other: "{n} Links" }, { one: "{n} link", other: "{n} link" }],
    no_link: ["Sin link", "No link", "Sem link", "Aucun lien", "Kein Link", "Nessun link"],
    links_imported: [{ one: "{n} link importado — guardá el perfil para conservarlo", other: "{n} links importados — guardá el perfil para conservarlos" }, { one: "{n} link imported — save the profile to keep it", other: "{n} links imported — save the profile to keep them" }, { one: "{n} link importado — salve o perfil para mantê-lo", other: "{n} links importados — salve o perfil para mantê-los" }, { one: "{n} lien importé — enregistrez le profil pour le garder", other: "{n} liens importés — enregistrez le profil pour les garder" }, { one: "{n} Link importiert — speichere das Profil, um ihn zu behalten", other: "{n} Links importiert — speichere das Profil, um sie zu behalten" }, { one: "{n} link importato — salva il profilo per tenerlo", other: "{n} link importati — salva il profilo per tenerli" }],
    backup_title: ["Backup", "Backup", "Backup", "Sauvegarde", "Backup", "Backup"],
    backup_desc: ["Guardá o recuperá toda tu configuración en un archivo. Las cookies de X nunca se incluyen.", "Save or restore your whole configuration as a file. X cookies are never included.", "Salve ou recupere toda a sua configuração em um arquivo. Os cookies do X nunca são incluídos.", "Enregistrez ou restaurez toute votre configuration dans un fichier. Les cookies X ne sont jamais inclus.", "Sichere oder stelle deine gesamte Konfiguration als Datei wieder her. X-Cookies sind nie enthalten.", "Salva o ripristina tutta la configurazione in un file. I cookie di X non sono mai inclusi."],
    backup_exported: ["✓ Backup exportado", "✓ Backup exported", "✓ Backup exportado", "✓ Sauvegarde exportée", "✓ Backup exportiert", "✓ Backup esportato"],
    backup_imported: ["✓ Backup importado", "✓ Backup imported", "✓ Backup importado", "✓ Sauvegarde importée", "✓ Backup importiert", "✓ Backup importato"],
    backup_downloaded: ["✓ Backup descargado como {name}", "✓ Backup downloaded as {name}", "✓ Backup baixado como {name}", "✓ Sauvegarde téléchargée sous {name}", "✓ Backup als {name} heruntergeladen", "✓ Backup scaricato come {name}"],
    backup_too_big: ["El archivo pesa más de lo que admite un backup ({mb} MB)", "The file is larger than a backup may be ({mb} MB)", "O arquivo é maior do que um backup pode ser ({mb} MB)", "Le fichier dépasse la taille d'une sauvegarde ({mb} Mo)", "Die Datei ist größer, als ein Backup sein darf ({mb} MB)", "Il file supera la dimensione di un backup ({mb} MB)"],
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
    tpl_name: ["Nombre de la plantilla", "Template name", "Nome do modelo", "Nom du modèle", "Vorlagenname", "Nome del modello"],
    tpl_text: ["Texto del mensaje", "Message text", "Texto da mensagem", "Texte du message", "Nachrichtentext", "Testo del messaggio"],
    tpl_delete: ["Borrar plantilla", "Delete template", "Excluir modelo", "Supprimer le modèle", "Vorlage löschen", "Elimina modello"],
    tpl_last: ["La biblioteca necesita al menos una plantilla", "The library needs at least one template", "A biblioteca precisa de pelo menos um modelo", "La bibliothèque doit garder au moins un modèle", "Die Bibliothek braucht mindestens eine Vorlage", "La libreria deve avere almeno un modello"],
    // The toast of a delete or a reset, and what its button answers.
    undo: ["Deshacer", "Undo", "Desfazer", "Annuler", "Rückgängig", "Annulla"],
    undone: ["↶ Deshecho", "↶ Undone", "↶ Desfeito", "↶ Annulé", "↶ Rückgängig gemacht", "↶ Annullato"],
    undo_gone: ["Ya no se puede deshacer", "It can no longer be undone", "Já não é possível desfazer", "Il n'est plus possible d'annuler", "Das kann nicht mehr rückgängig gemacht werden", "Non si può più annullare"],
    undo_full: ["No hay lugar para deshacer: se llegó al máximo", "No room to undo: the limit is reached", "Sem espaço para desfazer: o limite foi atingido", "Pas de place pour annuler : la limite est atteinte", "Kein Platz zum Rückgängigmachen: das Maximum ist erreicht", "Nessuno spazio per annullare: limite raggiunto"],
    tpl_removed: ["✓ Plantilla borrada", "✓ Template deleted", "✓ Modelo excluído", "✓ Modèle supprimé", "✓ Vorlage gelöscht", "✓ Modello eliminato"],
    group_removed: [{ one: "✓ Carpeta «{name}» borrada con su plantilla", other: "✓ Carpeta «{name}» borrada con sus {n} plantillas" }, { one: "✓ Folder “{name}” deleted with its template", other: "✓ Folder “{name}” deleted with its {n} templates" }, { one: "✓ Pasta «{name}» excluída com seu modelo", other: "✓ Pasta «{name}» excluída com seus {n} modelos" }, { one: "✓ Dossier « {name} » supprimé avec son modèle", other: "✓ Dossier « {name} » supprimé avec ses {n} modèles" }, { one: "✓ Ordner „{name}“ mit seiner Vorlage gelöscht", other: "✓ Ordner „{name}“ mit seinen {n} Vorlagen gelöscht" }, { one: "✓ Cartella «{name}» eliminata con il suo modello", other: "✓ Cartella «{name}» eliminata con i suoi {n} modelli" }],
    emoji_removed: ["✓ {e} quitado de la rotación", "✓ {e} removed from the rotation", "✓ {e} removido da rotação", "✓ {e} retiré de la rotation", "✓ {e} aus der Rotation entfernt", "✓ {e} tolto dalla rotazione"],
    tpl_rotate: ["Rotar plantillas de la carpeta", "Rotate the folder's templates", "Alternar modelos da pasta", "Alterner les modèles du dossier", "Vorlagen des Ordners wechseln", "Ruota i modelli della cartella"],
    tpl_empty: ["(vacía)", "(empty)", "(vazio)", "(vide)", "(leer)", "(vuoto)"],
    tpl_placeholders: ["Placeholders: {LINK} link del perfil · {RT} número de envío · {EMOJI} · {FECHA} · {HORA} · {RANDOM} · spintax {hola|buenas}", "Placeholders: {LINK} profile link · {RT} send number · {EMOJI} · {DATE} · {TIME} · {RANDOM} · spintax {hi|hello}", "Placeholders: {LINK} link do perfil · {RT} número do envio · {EMOJI} · {DATA} · {HORA} · {ALEATORIO} · spintax {oi|olá}", "Placeholders : {LINK} lien du profil · {RT} numéro d'envoi · {EMOJI} · {DATE} · {HEURE} · {ALEATOIRE} · spintax {salut|bonjour}", "Platzhalter: {LINK} Profil-Link · {RT} Sendungsnummer · {EMOJI} · {DATUM} · {ZEIT} · {ZUFALL} · Spintax {hallo|hi}", "Segnaposto: {LINK} link del profilo · {RT} numero d'invio · {EMOJI} · {DATA} · {ORA} · {CASUALE} · spintax {ciao|salve}"],
    chars_count: ["{n} / 280 caracteres (variante más larga)", "{n} / 280 characters (longest variant)", "{n} / 280 caracteres (variante mais longa)", "{n} / 280 caractères (variante la plus longue)", "{n} / 280 Zeichen (längste Variante)", "{n} / 280 caratteri (variante più lunga)"],
    chars_preview: ["{n} / 280 caracteres", "{n} / 280 characters", "{n} / 280 caracteres", "{n} / 280 caractères", "{n} / 280 Zeichen", "{n} / 280 caratteri"],
    chars_split: ["{text} + {footer} de firma = {total} / 280", "{text} + {footer} footer = {total} / 280", "{text} + {footer} de assinatura = {total} / 280", "{text} + {footer} de signature = {total} / 280", "{text} + {footer} Signatur = {total} / 280", "{text} + {footer} di firma = {total} / 280"],
    chars_split_hint: ["La variante más larga, con el link y el número del próximo envío, tal como X la cuenta", "The longest variant, with the next send's link and number, as X counts it", "A variante mais longa, com o link e o número do próximo envio, como o X conta", "La variante la plus longue, avec le lien et le numéro du prochain envoi, comptée comme X", "Die längste Variante, mit Link und Nummer des nächsten Versands, so gezählt wie von X", "La variante più lunga, con il link e il numero del prossimo invio, contata come X"],
    tpl_unknown: ["No son placeholders y saldrían tal cual: {words} (los placeholders: {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})", "Not placeholders, they would go out as typed: {words} (the placeholders: {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})", "Não são placeholders e sairiam como estão: {words} (os placeholders: {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})", "Ce ne sont pas des placeholders, ils partiraient tels quels : {words} (les placeholders : {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})", "Keine Platzhalter, sie gingen unverändert hinaus: {words} (die Platzhalter: {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})", "Non sono placeholder e uscirebbero così come sono: {words} (i placeholder: {LINK} {RT} {EMOJI} {FECHA} {HORA} {RANDOM})"],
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
    hk_capture: ["Elegir pulsando", "Set by pressing", "Escolher pressionando", "Choisir en appuyant", "Durch Drücken wählen", "Scegli premendo"],
    hk_capture_wait: ["Presioná la tecla o el botón", "Press the key or the button", "Pressione a tecla ou o botão", "Appuyez sur la touche ou le bouton", "Drücke die Taste oder die Maustaste", "Premi il tasto o il pulsante"],
    hk_capture_set: ["Disparador: {name} — guardá para usarlo", "Trigger: {name} — save to use it", "Gatilho: {name} — salve para usá-lo", "Déclencheur : {name} — enregistrez pour l'utiliser", "Auslöser: {name} — speichere, um ihn zu nutzen", "Attivatore: {name} — salva per usarlo"],
    hk_capture_bad: ["«{key}» no sirve de disparador: usá F1–F12, Insert, Pausa, Bloq Num, Bloq Despl, el clic derecho o un botón lateral (Esc para salir)", "“{key}” cannot be the trigger: use F1–F12, Insert, Pause, Num Lock, Scroll Lock, the right click or a side button (Esc to leave)", "«{key}» não serve de gatilho: use F1–F12, Insert, Pause, Num Lock, Scroll Lock, o clique direito ou um botão lateral (Esc para sair)", "« {key} » ne peut pas servir de déclencheur : utilisez F1–F12, Inser, Pause, Verr Num, Arrêt défil, le clic droit ou un bouton latéral (Échap pour quitter)", "„{key}“ taugt nicht als Auslöser: nimm F1–F12, Einfg, Pause, Num, Rollen, den Rechtsklick oder eine Seitentaste (Esc zum Beenden)", "«{key}» non può essere l'attivatore: usa F1–F12, Ins, Pausa, Bloc Num, Bloc Scorr, il clic destro o un tasto laterale (Esc per uscire)"],
    // The keyboard shortcuts, named in the tooltips of what they press.
    kb_save: ["Guardar ({keys})", "Save ({keys})", "Salvar ({keys})", "Enregistrer ({keys})", "Speichern ({keys})", "Salva ({keys})"],
    kb_engine: ["Activar o detener ({keys})", "Start or stop ({keys})", "Ativar ou parar ({keys})", "Démarrer ou arrêter ({keys})", "Starten oder stoppen ({keys})", "Avvia o ferma ({keys})"],
    kb_nothing_to_save: ["No hay cambios para guardar", "There are no changes to save", "Não há alterações para salvar", "Aucune modification à enregistrer", "Keine Änderungen zu speichern", "Nessuna modifica da salvare"],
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
    wheel_set: [{ one: "✓ Rueda: {n} línea por giro", other: "✓ Rueda: {n} líneas por giro" }, { one: "✓ Wheel: {n} line per notch", other: "✓ Wheel: {n} lines per notch" }, { one: "✓ Roda: {n} linha por giro", other: "✓ Roda: {n} linhas por giro" }, { one: "✓ Molette : {n} ligne par cran", other: "✓ Molette : {n} lignes par cran" }, { one: "✓ Rad: {n} Zeile pro Raste", other: "✓ Rad: {n} Zeilen pro Raste" }, { one: "✓ Rotella: {n} riga per scatto", other: "✓ Rotella: {n} righe per scatto" }],
    sound_test_missing: ["Probá el sonido con un envío real", "Try the sound with a real send", "Teste o som com um envio real", "Testez le son avec un vrai envoi", "Teste den Ton mit einer echten Sendung", "Prova il suono con un invio reale"],
    hours: ["{h}:00", "{h}:00", "{h}:00", "{h}h", "{h}:00 Uhr", "{h}:00"],
    stat_today_profile: ["Perfil activo", "Active profile", "Perfil ativo", "Profil actif", "Aktives Profil", "Profilo attivo"],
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
    media_count: [{ one: "{n} post con media", other: "{n} posts con media" }, { one: "{n} post with media", other: "{n} posts with media" }, { one: "{n} post com mídia", other: "{n} posts com mídia" }, { one: "{n} post avec médias", other: "{n} posts avec médias" }, { one: "{n} Post mit Medien", other: "{n} Posts mit Medien" }, { one: "{n} post con media", other: "{n} post con media" }],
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
    cookies_reenter: ["Las cookies guardadas no se pueden leer ahora (falta la clave que las protegía en este equipo). Ingresalas de nuevo, o devolvé la clave y reiniciá Tavlin.", "The saved cookies cannot be read now (the key that protected them is missing on this computer). Enter them again, or put the key back and restart Tavlin.", "Os cookies salvos não podem ser lidos agora (falta a chave que os protegia neste computador). Insira-os de novo, ou devolva a chave e reinicie o Tavlin.", "Les cookies enregistrés ne peuvent pas être lus pour l'instant (la clé qui les protégeait manque sur cet ordinateur). Saisissez-les à nouveau, ou remettez la clé et redémarrez Tavlin.", "Die gespeicherten Cookies können gerade nicht gelesen werden (der Schlüssel, der sie schützte, fehlt auf diesem Rechner). Gib sie erneut ein oder lege den Schlüssel zurück und starte Tavlin neu.", "I cookie salvati non si possono leggere ora (manca la chiave che li proteggeva su questo computer). Inseriscili di nuovo, oppure rimetti la chiave e riavvia Tavlin."],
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
    start_refused: ["Todavía no se puede activar: falta algo para enviar", "Can't start yet: something to send is missing", "Ainda não dá para ativar: falta algo para enviar", "Impossible de démarrer : il manque de quoi envoyer", "Noch kein Start möglich: es fehlt etwas zum Senden", "Non si può ancora avviare: manca qualcosa da inviare"],
    missing_title: ["Para activar falta:", "To start, add:", "Para ativar falta:", "Pour démarrer, il manque :", "Zum Starten fehlt:", "Per avviare manca:"],
    missing_link: ["un link en el perfil activo «{name}»", "a link in the active profile “{name}”", "um link no perfil ativo «{name}»", "un lien dans le profil actif « {name} »", "ein Link im aktiven Profil „{name}“", "un link nel profilo attivo «{name}»"],
    missing_template: ["un texto en la plantilla «{name}»", "a text in the template “{name}”", "um texto no modelo «{name}»", "un texte dans le modèle « {name} »", "ein Text in der Vorlage „{name}“", "un testo nel modello «{name}»"],
    go_fix: ["Completar", "Fix it", "Completar", "Compléter", "Ergänzen", "Completa"],
    profile_made_active: ["«{name}» es ahora el perfil activo: el anterior no tenía links", "“{name}” is now the active profile: the previous one had no links", "«{name}» agora é o perfil ativo: o anterior não tinha links", "« {name} » est maintenant le profil actif : le précédent n'avait aucun lien", "„{name}“ ist jetzt das aktive Profil: das vorige hatte keine Links", "«{name}» è ora il profilo attivo: il precedente non aveva link"],
    fs_title: ["Primeros pasos", "First steps", "Primeiros passos", "Premiers pas", "Erste Schritte", "Primi passi"],
    fs_link: ["Un perfil con al menos un link", "A profile with at least one link", "Um perfil com pelo menos um link", "Un profil avec au moins un lien", "Ein Profil mit mindestens einem Link", "Un profilo con almeno un link"],
    fs_template: ["Una plantilla con texto", "A template with text", "Um modelo com texto", "Un modèle avec du texte", "Eine Vorlage mit Text", "Un modello con del testo"],
    fs_trigger: ["La tecla de activación elegida", "The trigger key chosen", "A tecla de ativação escolhida", "La touche de déclenchement choisie", "Die Auslösetaste gewählt", "Il tasto di attivazione scelto"],
    fs_send: ["Un primer envío: Activar y presioná la tecla en un campo de texto", "A first send: Start, then press the key in a text field", "Um primeiro envio: Ativar e pressione a tecla num campo de texto", "Un premier envoi : Démarrer, puis appuyez sur la touche dans un champ de texte", "Ein erster Versand: Starten und die Taste in einem Textfeld drücken", "Un primo invio: Avvia e premi il tasto in un campo di testo"],
    fs_done: ["Hecho", "Done", "Feito", "Fait", "Erledigt", "Fatto"],
    fs_todo: ["Pendiente", "To do", "Pendente", "À faire", "Offen", "Da fare"],
    welcome_title: ["Bienvenido a Tavlin {v}", "Welcome to Tavlin {v}", "Bem-vindo ao Tavlin {v}", "Bienvenue dans Tavlin {v}", "Willkommen bei Tavlin {v}", "Benvenuto in Tavlin {v}"],
    welcome_text: ["Tavlin escribe tu mensaje en el campo de texto donde presionás la tecla de activación. Para empezar: cargá un perfil con el link de tu post, escribí una plantilla, elegí la tecla y activá el motor. Los primeros pasos quedan en Inicio hasta que estén hechos.", "Tavlin writes your message into the text field where you press the trigger key. To begin: fill in a profile with your post's link, write a template, choose the key and start the engine. The first steps stay on Home until they are done.", "O Tavlin escreve sua mensagem no campo de texto onde você pressiona a tecla de ativação. Para começar: preencha um perfil com o link do seu post, escreva um modelo, escolha a tecla e ative o motor. Os primeiros passos ficam no Início até estarem feitos.", "Tavlin écrit votre message dans le champ de texte où vous appuyez sur la touche de déclenchement. Pour commencer : remplissez un profil avec le lien de votre post, écrivez un modèle, choisissez la touche et démarrez le moteur. Les premiers pas restent sur l'Accueil jusqu'à ce qu'ils soient faits.", "Tavlin schreibt deine Nachricht in das Textfeld, in dem du die Auslösetaste drückst. Zum Anfang: ein Profil mit dem Link deines Posts füllen, eine Vorlage schreiben, die Taste wählen und den Motor starten. Die ersten Schritte bleiben auf der Startseite, bis sie erledigt sind.", "Tavlin scrive il tuo messaggio nel campo di testo dove premi il tasto di attivazione. Per iniziare: compila un profilo con il link del tuo post, scrivi un modello, scegli il tasto e avvia il motore. I primi passi restano nella Home finché non sono fatti."],
    welcome_go: ["Empezar", "Get started", "Começar", "Commencer", "Los geht's", "Inizia"],
    links_bad: ["No es la dirección de un post (https://x.com/usuario/status/…): {lines}", "Not a post's address (https://x.com/user/status/…): {lines}", "Não é o endereço de um post (https://x.com/usuario/status/…): {lines}", "Ce n'est pas l'adresse d'un post (https://x.com/utilisateur/status/…) : {lines}", "Keine Adresse eines Posts (https://x.com/nutzer/status/…): {lines}", "Non è l'indirizzo di un post (https://x.com/utente/status/…): {lines}"],
    range_bad: ["El mínimo ({min}) es mayor que el máximo ({max})", "The minimum ({min}) is above the maximum ({max})", "O mínimo ({min}) é maior que o máximo ({max})", "Le minimum ({min}) dépasse le maximum ({max})", "Das Minimum ({min}) liegt über dem Maximum ({max})", "Il minimo ({min}) supera il massimo ({max})"],
    not_saved_flagged: ["No se guardó: corregí lo marcado", "Not saved: fix what is marked", "Não foi salvo: corrija o que está marcado", "Non enregistré : corrigez ce qui est signalé", "Nicht gespeichert: korrigiere das Markierte", "Non salvato: correggi ciò che è segnalato"],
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
    cl_btn_rt: ["Borrar retweets", "Delete retweets", "Apagar retweets", "Supprimer les retweets", "Retweets löschen", "Elimina i retweet"],
    cl_btn_all: ["Borrar todo", "Delete everything", "Apagar tudo", "Tout supprimer", "Alles löschen", "Elimina tutto"],
    cl_confirm_rt: ["⚠ Esto va a borrar todos tus retweets. Es IRREVERSIBLE. ¿Seguir?", "⚠ This will delete all your retweets. It is IRREVERSIBLE. Continue?", "⚠ Isto vai apagar todos os seus retweets. É IRREVERSÍVEL. Continuar?", "⚠ Cela va supprimer tous vos retweets. C'est IRRÉVERSIBLE. Continuer ?", "⚠ Das löscht alle deine Retweets. Das ist UNUMKEHRBAR. Weiter?", "⚠ Questo eliminerà tutti i tuoi retweet. È IRREVERSIBILE. Continuare?"],
    cl_confirm_all: ["⚠ Esto va a borrar tus retweets, tus posts Y tus likes. Es IRREVERSIBLE. ¿Seguir?", "⚠ This will delete your retweets, your posts AND your likes. It is IRREVERSIBLE. Continue?", "⚠ Isto vai apagar seus retweets, seus posts E suas curtidas. É IRREVERSÍVEL. Continuar?", "⚠ Cela va supprimer vos retweets, vos posts ET vos j'aime. C'est IRRÉVERSIBLE. Continuer ?", "⚠ Das löscht deine Retweets, deine Posts UND deine Likes. Das ist UNUMKEHRBAR. Weiter?", "⚠ Questo eliminerà i tuoi retweet, i tuoi post E i tuoi mi piace. È IRREVERSIBILE. Continuare?"],
    // Statistics
    nav_growth: ["Crecimiento", "Growth", "Crescimento", "Croissance", "Wachstum", "Crescita"],
    st_today: ["Hoy", "Today", "Hoje", "Aujourd'hui", "Heute", "Oggi"],
    st_week: ["Esta semana", "This week", "Esta semana", "Cette semaine", "Diese Woche", "Questa settimana"],
    st_week_up: ["▲ {pct} % frente a la semana anterior ({prev})", "▲ {pct} % on the previous week ({prev})", "▲ {pct} % em relação à semana anterior ({prev})", "▲ {pct} % par rapport à la semaine précédente ({prev})", "▲ {pct} % gegenüber der Vorwoche ({prev})", "▲ {pct} % rispetto alla settimana precedente ({prev})"],
    st_week_down: ["▼ {pct} % frente a la semana anterior ({prev})", "▼ {pct} % on the previous week ({prev})", "▼ {pct} % em relação à semana anterior ({prev})", "▼ {pct} % par rapport à la semaine précédente ({prev})", "▼ {pct} % gegenüber der Vorwoche ({prev})", "▼ {pct} % rispetto alla settimana precedente ({prev})"],
    st_week_same: ["Igual que la semana anterior ({prev})", "Same as the previous week ({prev})", "Igual à semana anterior ({prev})", "Comme la semaine précédente ({prev})", "Wie in der Vorwoche ({prev})", "Come la settimana precedente ({prev})"],
    st_week_first: ["La semana anterior no hubo envíos", "No sends the previous week", "Não houve envios na semana anterior", "Aucun envoi la semaine précédente", "Keine Sendungen in der Vorwoche", "Nessun invio la settimana precedente"],
    st_streak: ["Racha", "Streak", "Sequência", "Série", "Serie", "Serie"],
    st_streak_days: [{ one: "{n} día", other: "{n} días" }, { one: "{n} day", other: "{n} days" }, { one: "{n} dia", other: "{n} dias" }, { one: "{n} jour", other: "{n} jours" }, { one: "{n} Tag", other: "{n} Tage" }, { one: "{n} giorno", other: "{n} giorni" }],
    st_streak_day: ["1 día", "1 day", "1 dia", "1 jour", "1 Tag", "1 giorno"],
    st_goal_progress: ["Hoy {n} de {goal}", "Today {n} of {goal}", "Hoje {n} de {goal}", "Aujourd'hui {n} sur {goal}", "Heute {n} von {goal}", "Oggi {n} su {goal}"],
    st_goal_done: ["✓ Meta de hoy cumplida ({n} de {goal})", "✓ Today's goal reached ({n} of {goal})", "✓ Meta de hoje cumprida ({n} de {goal})", "✓ Objectif du jour atteint ({n} sur {goal})", "✓ Tagesziel erreicht ({n} von {goal})", "✓ Obiettivo di oggi raggiunto ({n} su {goal})"],
    st_recorded: ["Registrados", "Recorded", "Registrados", "Enregistrés", "Erfasst", "Registrati"],
    st_daily_title: ["Envíos por día · últimos 30 días", "Sends per day · last 30 days", "Envios por dia · últimos 30 dias", "Envois par jour · 30 derniers jours", "Sendungen pro Tag · letzte 30 Tage", "Invii al giorno · ultimi 30 giorni"],
    st_hours_title: ["Por hora del día · 30 días", "By hour of the day · 30 days", "Por hora do dia · 30 dias", "Par heure de la journée · 30 jours", "Nach Tageszeit · 30 Tage", "Per ora del giorno · 30 giorni"],
    st_profiles_title: ["Por perfil · 30 días", "By profile · 30 days", "Por perfil · 30 dias", "Par profil · 30 jours", "Pro Profil · 30 Tage", "Per profilo · 30 giorni"],
    st_sum: [{ one: "{n} envío · máximo {max} en un día", other: "{n} envíos · máximo {max} en un día" }, { one: "{n} send · at most {max} in a day", other: "{n} sends · at most {max} in a day" }, { one: "{n} envio · máximo {max} num dia", other: "{n} envios · máximo {max} num dia" }, { one: "{n} envoi · au plus {max} en un jour", other: "{n} envois · au plus {max} en un jour" }, { one: "{n} Sendung · höchstens {max} an einem Tag", other: "{n} Sendungen · höchstens {max} an einem Tag" }, { one: "{n} invio · al massimo {max} in un giorno", other: "{n} invii · al massimo {max} in un giorno" }],
    st_peak: ["Hora pico: {h}", "Busiest hour: {h}", "Hora de pico: {h}", "Heure de pointe : {h}", "Stärkste Stunde: {h}", "Ora di punta: {h}"],
    st_bar_day: [{ one: "{date}: {n} envío", other: "{date}: {n} envíos" }, { one: "{date}: {n} send", other: "{date}: {n} sends" }, { one: "{date}: {n} envio", other: "{date}: {n} envios" }, { one: "{date} : {n} envoi", other: "{date} : {n} envois" }, { one: "{date}: {n} Sendung", other: "{date}: {n} Sendungen" }, { one: "{date}: {n} invio", other: "{date}: {n} invii" }],
    st_bar_hour: [{ one: "{h}: {n} envío", other: "{h}: {n} envíos" }, { one: "{h}: {n} send", other: "{h}: {n} sends" }, { one: "{h}: {n} envio", other: "{h}: {n} envios" }, { one: "{h} : {n} envoi", other: "{h} : {n} envois" }, { one: "{h}: {n} Sendung", other: "{h}: {n} Sendungen" }, { one: "{h}: {n} invio", other: "{h}: {n} invii" }],
    st_no_sends: ["Todavía no hay envíos en estos 30 días", "No sends in these 30 days yet", "Ainda não há envios nestes 30 dias", "Aucun envoi sur ces 30 jours pour l'instant", "Noch keine Sendungen in diesen 30 Tagen", "Ancora nessun invio in questi 30 giorni"],
    st_goal_title: ["Meta diaria", "Daily goal", "Meta diária", "Objectif quotidien", "Tagesziel", "Obiettivo giornaliero"],
    st_goal_desc: ["La racha cuenta los días seguidos en que llegaste a la meta; hoy cuenta en cuanto la alcanzás.", "The streak counts the days in a row you reached the goal; today counts as soon as you reach it.", "A sequência conta os dias seguidos em que você atingiu a meta; hoje conta assim que atingir.", "La série compte les jours d'affilée où vous avez atteint l'objectif ; aujourd'hui compte dès qu'il est atteint.", "Die Serie zählt die Tage in Folge, an denen du das Ziel erreicht hast; heute zählt, sobald du es erreichst.", "La serie conta i giorni di fila in cui hai raggiunto l'obiettivo; oggi conta appena lo raggiungi."],
    st_goal: ["Envíos por día", "Sends per day", "Envios por dia", "Envois par jour", "Sendungen pro Tag", "Invii al giorno"],
    st_goal_save: ["Guardar meta", "Save goal", "Salvar meta", "Enregistrer l'objectif", "Ziel speichern", "Salva obiettivo"],
    st_goal_saved: [{ one: "✓ Meta diaria: {n} envío", other: "✓ Meta diaria: {n} envíos" }, { one: "✓ Daily goal: {n} send", other: "✓ Daily goal: {n} sends" }, { one: "✓ Meta diária: {n} envio", other: "✓ Meta diária: {n} envios" }, { one: "✓ Objectif quotidien : {n} envoi", other: "✓ Objectif quotidien : {n} envois" }, { one: "✓ Tagesziel: {n} Sendung", other: "✓ Tagesziel: {n} Sendungen" }, { one: "✓ Obiettivo giornaliero: {n} invio", other: "✓ Obiettivo giornaliero: {n} invii" }],
    st_goal_bad: ["La meta debe ser un número entero entre 1 y 10000", "The goal must be a whole number from 1 to 10000", "A meta deve ser um número inteiro entre 1 e 10000", "L'objectif doit être un nombre entier entre 1 et 10000", "Das Ziel muss eine ganze Zahl von 1 bis 10000 sein", "L'obiettivo deve essere un numero intero tra 1 e 10000"],
    st_csv_done: [{ one: "✓ {n} envío exportado", other: "✓ {n} envíos exportados" }, { one: "✓ {n} send exported", other: "✓ {n} sends exported" }, { one: "✓ {n} envio exportado", other: "✓ {n} envios exportados" }, { one: "✓ {n} envoi exporté", other: "✓ {n} envois exportés" }, { one: "✓ {n} Sendung exportiert", other: "✓ {n} Sendungen exportiert" }, { one: "✓ {n} invio esportato", other: "✓ {n} invii esportati" }],
    st_no_profile: ["Sin perfil", "No profile", "Sem perfil", "Sans profil", "Ohne Profil", "Senza profilo"],
    // Growth
    growth_title: ["Crecimiento", "Growth", "Crescimento", "Croissance", "Wachstum", "Crescita"],
    growth_sub: ["Los me gusta y las respuestas de los posts que promocionaste, 1 h, 6 h y 24 h después del envío.", "The likes and replies of the posts you promoted, 1 h, 6 h and 24 h after the send.", "As curtidas e respostas dos posts que você promoveu, 1 h, 6 h e 24 h depois do envio.", "Les j'aime et les réponses des posts que vous avez promus, 1 h, 6 h et 24 h après l'envoi.", "Die Likes und Antworten der beworbenen Posts, 1 h, 6 h und 24 h nach dem Senden.", "I mi piace e le risposte dei post che hai promosso, 1 h, 6 h e 24 h dopo l'invio."],
    growth_posts: ["Posts promocionados · 30 días", "Promoted posts · 30 days", "Posts promovidos · 30 dias", "Posts promus · 30 jours", "Beworbene Posts · 30 Tage", "Post promossi · 30 giorni"],
    growth_refresh: ["Actualizar", "Refresh", "Atualizar", "Actualiser", "Aktualisieren", "Aggiorna"],
    growth_count: [{ one: "{n} post", other: "{n} posts" }, { one: "{n} post", other: "{n} posts" }, { one: "{n} post", other: "{n} posts" }, { one: "{n} post", other: "{n} posts" }, { one: "{n} Post", other: "{n} Posts" }, { one: "{n} post", other: "{n} post" }],
    growth_none: ["Todavía no promocionaste posts en estos 30 días: las lecturas aparecen aquí tras el primer envío con el link de un post.", "You have not promoted posts in these 30 days yet: readings show here after the first send with a post's link.", "Você ainda não promoveu posts nestes 30 dias: as leituras aparecem aqui depois do primeiro envio com o link de um post.", "Vous n'avez pas encore promu de posts sur ces 30 jours : les relevés apparaissent ici après le premier envoi avec le lien d'un post.", "In diesen 30 Tagen hast du noch keine Posts beworben: Messwerte erscheinen hier nach der ersten Sendung mit dem Link eines Posts.", "Non hai ancora promosso post in questi 30 giorni: le letture compaiono qui dopo il primo invio con il link di un post."],
    growth_post: ["Post", "Post", "Post", "Post", "Post", "Post"],
    growth_sent: ["Último envío", "Last send", "Último envio", "Dernier envoi", "Letzte Sendung", "Ultimo invio"],
    growth_pending: ["pendiente", "pending", "pendente", "en attente", "ausstehend", "in attesa"],
    growth_likes: [{ one: "{n} me gusta", other: "{n} me gusta" }, { one: "{n} like", other: "{n} likes" }, { one: "{n} curtida", other: "{n} curtidas" }, { one: "{n} j'aime", other: "{n} j'aime" }, { one: "{n} Like", other: "{n} Likes" }, { one: "{n} mi piace", other: "{n} mi piace" }],
    growth_replies: [{ one: "{n} respuesta", other: "{n} respuestas" }, { one: "{n} reply", other: "{n} replies" }, { one: "{n} resposta", other: "{n} respostas" }, { one: "{n} réponse", other: "{n} réponses" }, { one: "{n} Antwort", other: "{n} Antworten" }, { one: "{n} risposta", other: "{n} risposte" }],
    growth_open: ["Abrir", "Open", "Abrir", "Ouvrir", "Öffnen", "Apri"],
    growth_open_tip: ["Abrir el post en el navegador", "Open the post in the browser", "Abrir o post no navegador", "Ouvrir le post dans le navigateur", "Post im Browser öffnen", "Apri il post nel browser"],
    growth_note: ["Tavlin lee los números en segundo plano mientras está abierto; una lectura que no llega a tiempo queda pendiente.", "Tavlin reads the figures in the background while it is open; a reading that does not come in time stays pending.", "O Tavlin lê os números em segundo plano enquanto está aberto; uma leitura que não chega a tempo fica pendente.", "Tavlin relève les chiffres en arrière-plan tant qu'il est ouvert ; un relevé qui n'arrive pas à temps reste en attente.", "Tavlin liest die Zahlen im Hintergrund, solange es offen ist; ein Messwert, der nicht rechtzeitig kommt, bleibt ausstehend.", "Tavlin legge i numeri in background mentre è aperto; una lettura che non arriva in tempo resta in attesa."],
    // Sound, template and guard checks
    snd_test_beep: ["▶ Probar pitido", "▶ Test beep", "▶ Testar bipe", "▶ Tester le bip", "▶ Piepton testen", "▶ Prova bip"],
    snd_test_wav: ["▶ Probar WAV", "▶ Test WAV", "▶ Testar WAV", "▶ Tester le WAV", "▶ WAV testen", "▶ Prova WAV"],
    snd_test_hint: ["Suena con los valores de esta tarjeta, aunque todavía no los guardes y aunque el sonido esté apagado.", "Plays with this card's values, even before you save them and with the sound turned off.", "Toca com os valores deste cartão, mesmo antes de salvar e com o som desligado.", "Joue avec les valeurs de cette carte, même avant de les enregistrer et avec le son coupé.", "Spielt mit den Werten dieser Karte, auch ungespeichert und bei ausgeschaltetem Ton.", "Suona con i valori di questa scheda, anche prima di salvarli e con il suono spento."],
    snd_playing: ["♪ Sonando", "♪ Playing", "♪ Tocando", "♪ Lecture", "♪ Spielt", "♪ In riproduzione"],
    snd_no_wav: ["Escribí primero la ruta de un archivo WAV", "Enter a WAV file's path first", "Escreva primeiro o caminho de um arquivo WAV", "Saisissez d'abord le chemin d'un fichier WAV", "Gib zuerst den Pfad einer WAV-Datei ein", "Scrivi prima il percorso di un file WAV"],
    tpl_check: ["Comprobar plantilla", "Check template", "Verificar modelo", "Vérifier le modèle", "Vorlage prüfen", "Verifica modello"],
    tpl_check_hint: ["El peor caso: cada grupo con su opción más larga.", "The worst case: every group with its longest option.", "O pior caso: cada grupo com sua opção mais longa.", "Le pire cas : chaque groupe avec son option la plus longue.", "Der schlimmste Fall: jede Gruppe mit ihrer längsten Option.", "Il caso peggiore: ogni gruppo con la sua opzione più lunga."],
    tpl_check_ok: ["✓ El mensaje más largo tiene {n} de 280 caracteres", "✓ The longest message has {n} of 280 characters", "✓ A mensagem mais longa tem {n} de 280 caracteres", "✓ Le message le plus long fait {n} caractères sur 280", "✓ Die längste Nachricht hat {n} von 280 Zeichen", "✓ Il messaggio più lungo ha {n} caratteri su 280"],
    tpl_check_over: ["✗ El mensaje más largo tiene {n} caracteres: supera los 280 de X y no se enviaría entero", "✗ The longest message has {n} characters: over X's 280, it would not go out whole", "✗ A mensagem mais longa tem {n} caracteres: passa dos 280 do X e não seria enviada inteira", "✗ Le message le plus long fait {n} caractères : au-delà des 280 de X, il ne partirait pas entier", "✗ Die längste Nachricht hat {n} Zeichen: über den 280 von X, sie ginge nicht ganz hinaus", "✗ Il messaggio più lungo ha {n} caratteri: oltre i 280 di X, non partirebbe intero"],
    tpl_check_longest: ["El mensaje más largo posible", "The longest possible message", "A mensagem mais longa possível", "Le message le plus long possible", "Die längstmögliche Nachricht", "Il messaggio più lungo possibile"],
    tpl_check_unsaved: ["Comprueba el texto del editor, guardado o no.", "Checks the editor's text, saved or not.", "Verifica o texto do editor, salvo ou não.", "Vérifie le texte de l'éditeur, enregistré ou non.", "Prüft den Text im Editor, gespeichert oder nicht.", "Verifica il testo dell'editor, salvato o no."],
    wg_probe: ["Probar la ventana del frente", "Test the window in front", "Testar a janela da frente", "Tester la fenêtre au premier plan", "Vordergrundfenster testen", "Prova la finestra in primo piano"],
    wg_probe_hint: ["Tras pulsar, pasá al navegador: Tavlin lee el título de la ventana que esté delante a los 3 segundos.", "After clicking, switch to the browser: Tavlin reads the title of the window in front 3 seconds later.", "Depois de clicar, vá para o navegador: o Tavlin lê o título da janela da frente após 3 segundos.", "Après le clic, passez au navigateur : Tavlin lit le titre de la fenêtre au premier plan 3 secondes plus tard.", "Wechsle nach dem Klick zum Browser: Tavlin liest 3 Sekunden später den Titel des Fensters im Vordergrund.", "Dopo il clic, passa al browser: Tavlin legge il titolo della finestra in primo piano dopo 3 secondi."],
    wg_probe_wait: ["Leyendo en {n} s…", "Reading in {n} s…", "Lendo em {n} s…", "Lecture dans {n} s…", "Lese in {n} s…", "Lettura tra {n} s…"],
    wg_probe_title: ["Ventana al frente", "Window in front", "Janela da frente", "Fenêtre au premier plan", "Fenster im Vordergrund", "Finestra in primo piano"],
    wg_probe_yes: ["✓ La protección la acepta: Tavlin enviaría ahí", "✓ The guard accepts it: Tavlin would send there", "✓ A proteção aceita: o Tavlin enviaria ali", "✓ La protection l'accepte : Tavlin y enverrait", "✓ Der Schutz lässt es zu: Tavlin würde dort senden", "✓ La protezione la accetta: Tavlin invierebbe lì"],
    wg_probe_no: ["✗ La protección la rechaza: Tavlin no enviaría ahí", "✗ The guard refuses it: Tavlin would not send there", "✗ A proteção recusa: o Tavlin não enviaria ali", "✗ La protection la refuse : Tavlin n'y enverrait pas", "✗ Der Schutz lehnt es ab: Tavlin würde dort nicht senden", "✗ La protezione la rifiuta: Tavlin non invierebbe lì"],
    wg_probe_defaults: ["Sin palabras propias se usan las de siempre: {list}", "With no keywords of your own the usual ones apply: {list}", "Sem palavras próprias valem as de sempre: {list}", "Sans mots-clés à vous, ceux par défaut s'appliquent : {list}", "Ohne eigene Schlüsselwörter gelten die üblichen: {list}", "Senza parole proprie valgono quelle predefinite: {list}"],
    wg_probe_saved: ["Se comprueban las palabras guardadas: {list}", "The saved keywords are checked: {list}", "São verificadas as palavras salvas: {list}", "Les mots-clés enregistrés sont vérifiés : {list}", "Geprüft werden die gespeicherten Schlüsselwörter: {list}", "Si verificano le parole salvate: {list}"],
    wg_probe_off: ["La protección está apagada: hoy Tavlin envía en cualquier ventana.", "The guard is off: today Tavlin sends in any window.", "A proteção está desligada: hoje o Tavlin envia em qualquer janela.", "La protection est désactivée : pour l'instant Tavlin envoie dans n'importe quelle fenêtre.", "Der Schutz ist aus: derzeit sendet Tavlin in jedem Fenster.", "La protezione è spenta: per ora Tavlin invia in qualsiasi finestra."],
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
  const pluralRules = new Map();
  function plurals(code) {
    if (!pluralRules.has(code)) pluralRules.set(code, new Intl.PluralRules(code));
    return pluralRules.get(code);
  }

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
    // The text of `key`; for a key with plural forms, the form `count` takes in the
    // language (Intl.PluralRules: "one", "other", …; "other" when the form is missing).
    raw(key, count) {
      if (Object.prototype.hasOwnProperty.call(strings, key) && typeof strings[key] === "string") {
        return strings[key];
      }
      const row = OWN[key];
      if (!row) return "";
      const cell = row[LANGS.indexOf(lang)] || row[0];
      if (typeof cell === "string") return cell;
      const n = Number(count);
      const form = Number.isFinite(n) ? plurals(lang).select(n) : "other";
      return cell[form] || cell.other;
    },
    // The label of `key` with `{name}`-style holes filled from `vars` (its plural form chosen
    // by `vars.count`, or else `vars.n`); the key itself when no table has it, so a missing text shows plainly.
    t(key, vars) {
      const text = this.raw(key, vars && ("count" in vars ? vars.count : vars.n));
      return fill(text === "" ? key : text, vars);
    },
    // Every form of `key` in the language, for the completeness check.
    forms(key, code = lang) {
      if (code === lang && Object.prototype.hasOwnProperty.call(strings, key) && typeof strings[key] === "string") {
        return [strings[key]];
      }
      const row = OWN[key];
      if (!row) return [];
      const cell = row[LANGS.indexOf(code)];
      if (cell == null) return [];
      return typeof cell === "string" ? [cell] : Object.values(cell);
    },
    ownKeys() {
      return Object.keys(OWN);
    },
    // Every key of the bootstrap table and of the page's table.
    keys() {
      return [...new Set([...Object.keys(strings), ...Object.keys(OWN)])];
    },
  };
})();
