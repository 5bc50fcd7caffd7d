/*
 * Holds the interface texts of six languages in one compile-time table and hands them out as JSON
 * objects. The table is written by key, one row with the text of each language, while callers need
 * it by language, so build_langs turns it round once, on the first call of LANGS().
 * strings_for_language picks one language's object out of that result and falls back to Spanish
 * for a code it does not find. LANG_NAMES builds the small map from code to the language's own
 * name separately. What the three functions return are references to constant objects that are
 * built once and shared, so callers neither free nor change them.
 */
#include "bridge/languages.h"

#include <array>

namespace tavlin {

namespace {

// The position in this list is the language's index everywhere else: "pt" is 2, so its texts are
// the third in each row and its name is the third in LANG_OWN_NAMES. Reordering the codes alone
// would put texts under the wrong language without any compile error. A new language needs the
// size 6 raised here, in LANG_OWN_NAMES and in Row::text together, because the loops run to the
// size of this array and use the same index in the other two.
constexpr std::array<const char*, 6> LANG_CODES = {"es", "en", "pt", "fr", "de", "it"};
// Each name is written in its own language, so that readers can recognise theirs whatever language
// the interface is in. The names are matched to the codes by position only.
constexpr std::array<const char*, 6> LANG_OWN_NAMES = {"Español",  "English", "Português",
                                                       "Français", "Deutsch", "Italiano"};

// One key with its text in each language, in the order of LANG_CODES; a null text means the
// language has no entry for the key.
struct Row {
  // Becomes the member name in the JSON object of each language that has a text, so it must match
  // what callers look up. Keep it unique among the rows: with a repeated key the later row's text
  // would replace the earlier one in build_langs, and nothing would report it.
  const char* key;
  // Listing fewer than six texts still compiles: the places left over become null, so a row with
  // four texts would have no entry in "de" and "it". More than six is a compile error. A text left
  // out in the middle shifts the following ones one language to the left, which is why the gaps
  // are written as nullptr. Marks inside a text, such as {name}, {EMOJI} and the line breaks, are
  // stored as they stand and must be spelled the same in each translation. nlohmann's JSON strings
  // are UTF-8, so the source must be saved and compiled as UTF-8.
  std::array<const char*, 6> text;
};

// Terminology kept across keys: "es" voseo (Presioná, Tenés), "pt" Brazilian with você,
// "fr" vous, "de" du, "it" tu. A send is an "ejecución" / execution / execução / exécution /
// Ausführung / esecuzione; a template is Plantilla / Template / Modelo / Modèle / Vorlage /
// Modello.
// clang-format off
constexpr Row ROWS[] = {
    // Navigation
    {"nav_inicio", {"Inicio", "Home", "Início", "Accueil", "Start", "Home"}},
    {"nav_perfiles", {"Perfiles", "Profiles", "Perfis", "Profils", "Profile", "Profili"}},
    {"nav_plantilla", {"Plantilla", "Template", "Modelo", "Modèle", "Vorlage", "Modello"}},
    {"nav_ajustes", {"Ajustes", "Settings", "Configurações", "Paramètres", "Einstellungen", "Impostazioni"}},
    {"nav_stats", {"Estadísticas", "Statistics", "Estatísticas", "Statistiques", "Statistiken", "Statistiche"}},
    {"nav_tools", {"Herramientas", "Tools", "Ferramentas", "Outils", "Werkzeuge", "Strumenti"}},
    {"dark_mode", {"Modo oscuro", "Dark mode", "Modo escuro", "Mode sombre", "Dunkler Modus", "Modalità scura"}},
    {"light_mode", {"Modo claro", "Light mode", "Modo claro", "Mode clair", "Heller Modus", "Modalità chiara"}},

    // Main panel and engine card
    {"inicio_title", {"Panel de control", "Dashboard", "Painel", "Tableau de bord", "Übersicht", "Pannello di controllo"}},
    {"inicio_sub", {
        "Controlá el motor y seguí tu actividad en tiempo real.",
        "Control the engine and follow your activity in real time.",
        "Controle o motor e acompanhe sua atividade em tempo real.",
        "Pilotez le moteur et suivez votre activité en temps réel.",
        "Steuere den Motor und verfolge deine Aktivität in Echtzeit.",
        "Controlla il motore e segui la tua attività in tempo reale."}},
    {"engine_status", {"Estado del motor", "Engine status", "Status do motor", "État du moteur", "Motorstatus", "Stato del motore"}},
    {"engine_desc", {
        "Presioná la tecla configurada en cualquier campo de texto\npara ejecutar la secuencia automática.",
        "Press the configured key in any text field\nto run the automatic sequence.",
        "Pressione a tecla configurada em qualquer campo de texto\npara executar a sequência automática.",
        "Appuyez sur la touche configurée dans n'importe quel champ de texte\npour lancer la séquence automatique.",
        "Drücke die eingestellte Taste in einem beliebigen Textfeld,\num die automatische Sequenz auszuführen.",
        "Premi il tasto configurato in qualsiasi campo di testo\nper eseguire la sequenza automatica."}},
    {"btn_activate", {"Activar", "Activate", "Ativar", "Activer", "Aktivieren", "Attiva"}},
    {"btn_stop", {"Detener", "Stop", "Parar", "Arrêter", "Stoppen", "Ferma"}},
    {"trigger_key", {"Tecla de activación", "Hotkey", "Tecla de atalho", "Touche de raccourci", "Auslösetaste", "Tasto di attivazione"}},
    {"stat_session", {"Sesión", "Session", "Sessão", "Session", "Sitzung", "Sessione"}},
    {"stat_total", {"Total", "Total", "Total", "Total", "Gesamt", "Totale"}},
    {"stat_profile", {"Perfil", "Profile", "Perfil", "Profil", "Profil", "Profilo"}},
    {"stat_last_exec", {"Última ejecución", "Last execution", "Última execução", "Dernière exécution", "Letzte Ausführung", "Ultima esecuzione"}},
    {"btn_rt_subtract", {"−1 RT fallido", "−1 Failed RT", "−1 RT com falha", "−1 RT échoué", "−1 RT fehlgeschlagen", "−1 RT fallito"}},

    // Profiles
    {"perfiles_title", {"Perfiles", "Profiles", "Perfis", "Profils", "Profile", "Profili"}},
    {"perfiles_sub", {
        "Administrá hasta 10 perfiles, cada uno con sus propios links y su contador.",
        "Manage up to 10 profiles, each with its own links and counter.",
        "Gerencie até 10 perfis, cada um com seus próprios links e seu contador.",
        "Gérez jusqu'à 10 profils, chacun avec ses propres liens et son compteur.",
        "Verwalte bis zu 10 Profile, jedes mit eigenen Links und eigenem Zähler.",
        "Gestisci fino a 10 profili, ognuno con i propri link e il proprio contatore."}},
    {"editing_profile", {"Editando perfil", "Editing profile", "Editando perfil", "Modification du profil", "Profil bearbeiten", "Modifica del profilo"}},
    {"field_name", {"Nombre", "Name", "Nome", "Nom", "Name", "Nome"}},
    {"field_link", {"Link actual", "Current link", "Link atual", "Lien actuel", "Aktueller Link", "Link attuale"}},
    {"field_counter", {"Contador", "Counter", "Contador", "Compteur", "Zähler", "Contatore"}},
    {"field_links", {
        "Links (rotan después de cada ejecución)",
        "Links (rotated after each execution)",
        "Links (alternados a cada execução)",
        "Liens (en rotation après chaque exécution)",
        "Links (wechseln nach jeder Ausführung)",
        "Link (a rotazione dopo ogni esecuzione)"}},
    {"btn_add_link", {"+ Agregar link", "+ Add link", "+ Adicionar link", "+ Ajouter un lien", "+ Link hinzufügen", "+ Aggiungi link"}},
    {"btn_save_profile", {"Guardar perfil", "Save profile", "Salvar perfil", "Enregistrer le profil", "Profil speichern", "Salva profilo"}},
    {"btn_reset_cnt", {"Resetear contador", "Reset counter", "Zerar contador", "Réinitialiser le compteur", "Zähler zurücksetzen", "Azzera contatore"}},
    {"btn_delete_profile", {"Borrar perfil", "Delete profile", "Excluir perfil", "Supprimer le profil", "Profil löschen", "Elimina profilo"}},
    {"confirm", {"Confirmar", "Confirm", "Confirmar", "Confirmer", "Bestätigen", "Conferma"}},
    {"confirm_delete_profile", {
        "¿Borrar el perfil «{name}»? Esta acción no se puede deshacer.",
        "Delete profile “{name}”? This can't be undone.",
        "Excluir o perfil «{name}»? Esta ação não pode ser desfeita.",
        "Supprimer le profil « {name} » ? Cette action est irréversible.",
        "Profil „{name}“ löschen? Das kann nicht rückgängig gemacht werden.",
        "Eliminare il profilo «{name}»? L'azione non può essere annullata."}},
    {"profile_added", {"✓ Perfil agregado", "✓ Profile added", "✓ Perfil adicionado", "✓ Profil ajouté", "✓ Profil hinzugefügt", "✓ Profilo aggiunto"}},
    {"profile_removed", {"✓ Perfil borrado", "✓ Profile deleted", "✓ Perfil excluído", "✓ Profil supprimé", "✓ Profil gelöscht", "✓ Profilo eliminato"}},
    {"max_profiles_reached", {
        "⚠ Llegaste al máximo de perfiles",
        "⚠ Reached the maximum number of profiles",
        "⚠ Você atingiu o número máximo de perfis",
        "⚠ Nombre maximal de profils atteint",
        "⚠ Maximale Anzahl an Profilen erreicht",
        "⚠ Hai raggiunto il numero massimo di profili"}},
    {"add_profile_tip", {
        "Agregar un perfil nuevo (hasta 10)",
        "Add a new profile (up to 10)",
        "Adicionar um novo perfil (até 10)",
        "Ajouter un nouveau profil (10 au maximum)",
        "Neues Profil hinzufügen (bis zu 10)",
        "Aggiungi un nuovo profilo (fino a 10)"}},
    {"btn_import_txt", {"Importar links (.txt)", "Import links (.txt)", "Importar links (.txt)", "Importer des liens (.txt)", "Links importieren (.txt)", "Importa link (.txt)"}},
    {"btn_export", {"Exportar backup", "Export backup", "Exportar backup", "Exporter une sauvegarde", "Backup exportieren", "Esporta backup"}},
    {"btn_import", {"Importar backup", "Import backup", "Importar backup", "Importer une sauvegarde", "Backup importieren", "Importa backup"}},

    // Template screen
    {"plantilla_title", {"Plantilla de mensaje", "Message template", "Modelo de mensagem", "Modèle de message", "Nachrichtenvorlage", "Modello di messaggio"}},
    {"plantilla_sub", {
        "Escribí tus mensajes con spintax y placeholders; todas las plantillas se comparten entre tus perfiles.",
        "Write your messages with spintax and placeholders; every template is shared by all your profiles.",
        "Escreva suas mensagens com spintax e marcadores; todos os modelos são compartilhados entre os seus perfis.",
        "Rédigez vos messages avec du spintax et des variables ; tous les modèles sont partagés entre vos profils.",
        "Schreibe deine Nachrichten mit Spintax und Platzhaltern; jede Vorlage gilt für alle deine Profile.",
        "Scrivi i tuoi messaggi con spintax e segnaposto; tutti i modelli sono condivisi tra i tuoi profili."}},
    {"preview_title", {"Vista previa", "Preview", "Pré-visualização", "Aperçu", "Vorschau", "Anteprima"}},
    {"preview_hint", {
        "Así se va a ver un mensaje generado con el perfil activo. Cada vista previa elige variantes al azar.",
        "This is how a message generated with the active profile will look. Each preview picks variants at random.",
        "É assim que vai ficar uma mensagem gerada com o perfil ativo. Cada pré-visualização escolhe variações aleatórias.",
        "Voici à quoi ressemblera un message généré avec le profil actif. Chaque aperçu choisit des variantes au hasard.",
        "So sieht eine mit dem aktiven Profil erzeugte Nachricht aus. Jede Vorschau wählt die Varianten zufällig aus.",
        "Ecco come apparirà un messaggio generato con il profilo attivo. Ogni anteprima sceglie varianti a caso."}},
    {"btn_save_tpl", {"Guardar plantilla", "Save template", "Salvar modelo", "Enregistrer le modèle", "Vorlage speichern", "Salva modello"}},
    {"btn_copy_preview", {"Copiar vista previa", "Copy preview", "Copiar pré-visualização", "Copier l'aperçu", "Vorschau kopieren", "Copia anteprima"}},
    {"btn_add_template", {"+ Nueva plantilla", "+ New template", "+ Novo modelo", "+ Nouveau modèle", "+ Neue Vorlage", "+ Nuovo modello"}},
    {"tpl_main", {"Plantilla principal", "Main template", "Modelo principal", "Modèle principal", "Hauptvorlage", "Modello principale"}},
    {"tpl_alt", {"Plantilla alternativa", "Alternative template", "Modelo alternativo", "Modèle alternatif", "Alternative Vorlage", "Modello alternativo"}},
    {"tpl_random_hint", {
        "Con la rotación activada, cada ejecución usa al azar una plantilla no vacía del mismo grupo.",
        "With rotation on, each execution uses a random non-empty template from the same group.",
        "Com a rotação ativada, cada execução usa um modelo não vazio aleatório do mesmo grupo.",
        "Avec la rotation activée, chaque exécution utilise au hasard un modèle non vide du même groupe.",
        "Bei aktiver Rotation nutzt jede Ausführung eine zufällige, nicht leere Vorlage aus derselben Gruppe.",
        "Con la rotazione attiva, ogni esecuzione usa a caso un modello non vuoto dello stesso gruppo."}},
    {"emoji_hint", {
        "{EMOJI} inserta un emoji aleatorio de un set elegido para sumar variedad: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎",
        "{EMOJI} inserts a random emoji from a curated set to add variety: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎",
        "{EMOJI} insere um emoji aleatório de um conjunto selecionado para dar variedade: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎",
        "{EMOJI} insère un emoji aléatoire tiré d'une sélection pour varier les messages : 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎",
        "{EMOJI} fügt für mehr Abwechslung ein zufälliges Emoji aus einer Auswahl ein: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎",
        "{EMOJI} inserisce un'emoji casuale da un set selezionato per aggiungere varietà: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎"}},

    // Unsaved changes
    {"unsaved_msg", {"⚠ Tenés cambios sin guardar", "⚠ You have unsaved changes", "⚠ Você tem alterações não salvas", "⚠ Vous avez des modifications non enregistrées", "⚠ Du hast ungespeicherte Änderungen", "⚠ Hai modifiche non salvate"}},
    {"btn_apply_changes", {"Aplicar cambios", "Apply changes", "Aplicar alterações", "Appliquer les modifications", "Änderungen übernehmen", "Applica modifiche"}},
    {"btn_discard_changes", {"Descartar cambios", "Discard changes", "Descartar alterações", "Abandonner les modifications", "Änderungen verwerfen", "Scarta modifiche"}},
    {"unsaved_confirm_msg", {
        "Hay cambios sin guardar en esta sección.\n\nSí = Aplicar  ·  No = Descartar  ·  Cancelar = Quedarse",
        "There are unsaved changes in this section.\n\nYes = Apply  ·  No = Discard  ·  Cancel = Stay here",
        "Há alterações não salvas nesta seção.\n\nSim = Aplicar  ·  Não = Descartar  ·  Cancelar = Ficar aqui",
        "Cette section contient des modifications non enregistrées.\n\nOui = Appliquer  ·  Non = Abandonner  ·  Annuler = Rester ici",
        "In diesem Bereich gibt es ungespeicherte Änderungen.\n\nJa = Übernehmen  ·  Nein = Verwerfen  ·  Abbrechen = Hierbleiben",
        "Ci sono modifiche non salvate in questa sezione.\n\nSì = Applica  ·  No = Scarta  ·  Annulla = Resta qui"}},

    // Settings
    {"ajustes_title", {"Ajustes", "Settings", "Configurações", "Paramètres", "Einstellungen", "Impostazioni"}},
    {"ajustes_sub", {
        "Ajustá los tiempos, el sonido, los límites y la apariencia de Tavlin.",
        "Tune Tavlin's timing, sound, limits and appearance.",
        "Ajuste os tempos, o som, os limites e a aparência do Tavlin.",
        "Réglez les délais, le son, les limites et l'apparence de Tavlin.",
        "Passe Zeiten, Ton, Limits und Aussehen von Tavlin an.",
        "Regola tempi, suono, limiti e aspetto di Tavlin."}},
    {"hotkey_card", {"Tecla de activación", "Hotkey", "Tecla de atalho", "Touche de raccourci", "Auslösetaste", "Tasto di attivazione"}},
    {"appearance_card", {"Apariencia", "Appearance", "Aparência", "Apparence", "Aussehen", "Aspetto"}},
    {"bg_anim_enable", {"Animación de fondo", "Background animation", "Animação de fundo", "Animation d'arrière-plan", "Hintergrundanimation", "Animazione dello sfondo"}},
    {"bg_anim_hint", {
        "Desactivala si notás la interfaz lenta o si querés ahorrar batería.",
        "Turn it off if the interface feels slow or to save battery.",
        "Desative se a interface ficar lenta ou para economizar bateria.",
        "Désactivez-la si l'interface vous semble lente ou pour économiser la batterie.",
        "Schalte sie aus, wenn die Oberfläche träge wirkt oder du Akku sparen willst.",
        "Disattivala se l'interfaccia ti sembra lenta o per risparmiare batteria."}},
    {"timing_card", {"Tiempos", "Timing", "Tempos", "Délais", "Zeiten", "Tempi"}},
    {"delay_min", {"Pausa mínima tras pegar (ms)", "Min. pause after paste (ms)", "Pausa mínima após colar (ms)", "Pause minimale après le collage (ms)", "Minimale Pause nach dem Einfügen (ms)", "Pausa minima dopo aver incollato (ms)"}},
    {"delay_max", {"Pausa máxima tras pegar (ms)", "Max. pause after paste (ms)", "Pausa máxima após colar (ms)", "Pause maximale après le collage (ms)", "Maximale Pause nach dem Einfügen (ms)", "Pausa massima dopo aver incollato (ms)"}},
    {"delay_enter", {"Pausa antes de Enter (ms)", "Pause before Enter (ms)", "Pausa antes do Enter (ms)", "Pause avant Entrée (ms)", "Pause vor Enter (ms)", "Pausa prima di Invio (ms)"}},
    {"t_paste_title", {"Pausa tras pegar", "Pause after paste", "Pausa após colar", "Pause après le collage", "Pause nach dem Einfügen", "Pausa dopo aver incollato"}},
    {"t_paste_hint", {
        "Pausa aleatoria entre pegar el mensaje y empezar a borrar el link.\nMayor valor = comportamiento más humano. Recomendado: 300–800 ms.",
        "Random pause between pasting the message and starting to delete the link.\nHigher value = more human-like behavior. Recommended: 300–800 ms.",
        "Pausa aleatória entre colar a mensagem e começar a apagar o link.\nValor maior = comportamento mais humano. Recomendado: 300–800 ms.",
        "Pause aléatoire entre le collage du message et le début de la suppression du lien.\nValeur plus élevée = comportement plus humain. Recommandé : 300–800 ms.",
        "Zufällige Pause zwischen dem Einfügen der Nachricht und dem Löschen des Links.\nHöherer Wert = menschlicheres Verhalten. Empfohlen: 300–800 ms.",
        "Pausa casuale tra il momento in cui il messaggio viene incollato e l'inizio della cancellazione del link.\nValore più alto = comportamento più umano. Consigliato: 300–800 ms."}},
    {"t_enter_title", {"Pausa antes de Enter", "Pause before Enter", "Pausa antes do Enter", "Pause avant Entrée", "Pause vor Enter", "Pausa prima di Invio"}},
    {"t_enter_hint", {
        "Tiempo de espera final antes de presionar Enter para enviar el mensaje.\nRecomendado: 80–200 ms.",
        "Final wait before pressing Enter to send the message.\nRecommended: 80–200 ms.",
        "Tempo de espera final antes de pressionar Enter para enviar a mensagem.\nRecomendado: 80–200 ms.",
        "Dernière attente avant d'appuyer sur Entrée pour envoyer le message.\nRecommandé : 80–200 ms.",
        "Letzte Wartezeit, bevor Enter gedrückt und die Nachricht gesendet wird.\nEmpfohlen: 80–200 ms.",
        "Attesa finale prima di premere Invio per inviare il messaggio.\nConsigliato: 80–200 ms."}},
    {"t_ms_min", {"Mínimo (ms)", "Minimum (ms)", "Mínimo (ms)", "Minimum (ms)", "Minimum (ms)", "Minimo (ms)"}},
    {"t_ms_max", {"Máximo (ms)", "Maximum (ms)", "Máximo (ms)", "Maximum (ms)", "Maximum (ms)", "Massimo (ms)"}},
    {"t_enter_solo", {"Espera (ms)", "Wait (ms)", "Espera (ms)", "Attente (ms)", "Wartezeit (ms)", "Attesa (ms)"}},
    {"cardwait_title", {"Espera de la tarjeta del link", "Link card wait", "Espera do cartão do link", "Attente de la carte du lien", "Warten auf die Link-Karte", "Attesa della scheda del link"}},
    {"cardwait_hint", {
        "Pausa extra para que X muestre la tarjeta del link ARRIBA antes de borrarlo.\nSubilo si a veces borra antes de que aparezca el link. 0 = desactivado. Probá 600–1200 ms.",
        "Extra pause so X can show the link card ABOVE before deleting it.\nRaise it if it sometimes deletes before the link appears. 0 = off. Try 600–1200 ms.",
        "Pausa extra para o X mostrar o cartão do link ACIMA antes de apagá-lo.\nAumente se às vezes ele apagar antes de o link aparecer. 0 = desativado. Experimente 600–1200 ms.",
        "Pause supplémentaire pour que X affiche la carte du lien AU-DESSUS avant de le supprimer.\nAugmentez-la si le lien est parfois supprimé avant d'apparaître. 0 = désactivé. Essayez 600–1200 ms.",
        "Zusätzliche Pause, damit X die Link-Karte OBEN anzeigt, bevor der Link gelöscht wird.\nErhöhe sie, wenn manchmal gelöscht wird, bevor der Link erscheint. 0 = aus. Probier 600–1200 ms.",
        "Pausa extra perché X mostri la scheda del link SOPRA prima di cancellarlo.\nAumentala se a volte cancella prima che compaia il link. 0 = disattivata. Prova 600–1200 ms."}},
    {"type_card", {"Modo de escritura", "Typing mode", "Modo de digitação", "Mode de saisie", "Tippmodus", "Modalità di digitazione"}},
    {"type_desc", {
        "En lugar de pegar el mensaje, Tavlin lo escribe tecla por tecla, como una persona.",
        "Instead of pasting the message, Tavlin types it key by key, like a person.",
        "Em vez de colar a mensagem, o Tavlin a digita tecla por tecla, como uma pessoa.",
        "Au lieu de coller le message, Tavlin le tape touche par touche, comme une personne.",
        "Statt die Nachricht einzufügen, tippt Tavlin sie Taste für Taste wie ein Mensch.",
        "Invece di incollare il messaggio, Tavlin lo digita tasto per tasto, come una persona."}},
    {"type_enable", {"Escribir en lugar de pegar", "Type instead of pasting", "Digitar em vez de colar", "Taper au lieu de coller", "Tippen statt Einfügen", "Digita invece di incollare"}},
    {"type_enable_hint", {
        "Más lento, pero más difícil de distinguir de una persona real.",
        "Slower, but harder to tell apart from a real person.",
        "Mais lento, porém mais difícil de distinguir de uma pessoa real.",
        "Plus lent, mais plus difficile à distinguer d'une vraie personne.",
        "Langsamer, aber schwerer von einem echten Menschen zu unterscheiden.",
        "Più lento, ma più difficile da distinguere da una persona reale."}},
    {"type_speed_title", {"Velocidad de escritura", "Typing speed", "Velocidade de digitação", "Vitesse de frappe", "Tippgeschwindigkeit", "Velocità di digitazione"}},
    {"type_speed_hint", {
        "Tiempo entre cada tecla al escribir. Más alto = más humano. Recomendado: 18–65 ms.",
        "Time between each key while typing. Higher = more human. Recommended: 18–65 ms.",
        "Tempo entre cada tecla ao digitar. Mais alto = mais humano. Recomendado: 18–65 ms.",
        "Temps entre chaque touche pendant la frappe. Plus élevé = plus humain. Recommandé : 18–65 ms.",
        "Zeit zwischen den einzelnen Tasten beim Tippen. Höher = menschlicher. Empfohlen: 18–65 ms.",
        "Tempo tra un tasto e l'altro durante la digitazione. Più alto = più umano. Consigliato: 18–65 ms."}},
    {"bs_card", {"Velocidad de borrado", "Deletion speed", "Velocidade de apagamento", "Vitesse de suppression", "Löschgeschwindigkeit", "Velocità di cancellazione"}},
    {"bs_presets", {"Preajustes", "Presets", "Predefinições", "Préréglages", "Voreinstellungen", "Preimpostazioni"}},
    {"bs_hint", {
        "Intervalo entre cada tecla Backspace al borrar el link del campo de texto.\nMenor valor = borrado más rápido. Recomendado: 2–8 ms.",
        "Interval between each Backspace key press when deleting the link.\nLower value = faster deletion. Recommended: 2–8 ms.",
        "Intervalo entre cada tecla Backspace ao apagar o link do campo de texto.\nValor menor = apagamento mais rápido. Recomendado: 2–8 ms.",
        "Intervalle entre chaque appui sur Retour arrière lors de la suppression du lien.\nValeur plus faible = suppression plus rapide. Recommandé : 2–8 ms.",
        "Abstand zwischen den Backspace-Anschlägen beim Löschen des Links aus dem Textfeld.\nKleinerer Wert = schnelleres Löschen. Empfohlen: 2–8 ms.",
        "Intervallo tra una pressione di Backspace e l'altra quando si cancella il link dal campo di testo.\nValore più basso = cancellazione più rapida. Consigliato: 2–8 ms."}},
    {"bs_preset_slow", {"Lento", "Slow", "Lento", "Lent", "Langsam", "Lento"}},
    {"bs_preset_normal", {"Normal", "Normal", "Normal", "Normal", "Normal", "Normale"}},
    {"bs_preset_fast", {"Rápido", "Fast", "Rápido", "Rapide", "Schnell", "Veloce"}},
    {"bs_preset_ultra", {"Ultra", "Ultra", "Ultra", "Ultra", "Ultra", "Ultra"}},
    {"bs_preset_instant", {"Instante", "Instant", "Instantâneo", "Instantané", "Sofort", "Istantaneo"}},
    {"bs_min", {"Intervalo mínimo (ms)", "Min. interval (ms)", "Intervalo mínimo (ms)", "Intervalle minimal (ms)", "Minimaler Abstand (ms)", "Intervallo minimo (ms)"}},
    {"bs_max", {"Intervalo máximo (ms)", "Max. interval (ms)", "Intervalo máximo (ms)", "Intervalle maximal (ms)", "Maximaler Abstand (ms)", "Intervallo massimo (ms)"}},
    {"sound_card", {"Sonido", "Sound", "Som", "Son", "Ton", "Suono"}},
    {"sound_enabled", {"Sonido de confirmación", "Confirmation sound", "Som de confirmação", "Son de confirmation", "Bestätigungston", "Suono di conferma"}},
    {"sound_mode", {"Tipo de sonido", "Sound type", "Tipo de som", "Type de son", "Art des Tons", "Tipo di suono"}},
    {"beep_system", {"Pitido", "Beep", "Bipe", "Bip", "Piepton", "Bip"}},
    {"wav_file", {"Archivo WAV", "WAV file", "Arquivo WAV", "Fichier WAV", "WAV-Datei", "File WAV"}},
    {"beep_freq", {"Frecuencia (Hz)", "Frequency (Hz)", "Frequência (Hz)", "Fréquence (Hz)", "Frequenz (Hz)", "Frequenza (Hz)"}},
    {"beep_dur", {"Duración (ms)", "Duration (ms)", "Duração (ms)", "Durée (ms)", "Dauer (ms)", "Durata (ms)"}},
    {"wav_path", {"Ruta del archivo WAV", "WAV file path", "Caminho do arquivo WAV", "Chemin du fichier WAV", "Pfad der WAV-Datei", "Percorso del file WAV"}},
    {"test_beep", {"Probar pitido", "Test beep", "Testar bipe", "Tester le bip", "Piepton testen", "Prova il bip"}},
    {"test_wav", {"Probar WAV", "Test WAV", "Testar WAV", "Tester le fichier WAV", "WAV testen", "Prova il WAV"}},
    {"rl_card", {"Límite de frecuencia", "Rate limit", "Limite de frequência", "Limite de fréquence", "Ratenbegrenzung", "Limite di frequenza"}},
    {"rl_enable", {"Activar límite de frecuencia", "Enable rate limit", "Ativar limite de frequência", "Activer la limite de fréquence", "Ratenbegrenzung aktivieren", "Attiva il limite di frequenza"}},
    {"rl_max", {"Máximo de ejecuciones", "Max executions", "Máximo de execuções", "Nombre maximal d'exécutions", "Maximale Ausführungen", "Numero massimo di esecuzioni"}},
    {"rl_window", {"Ventana (segundos)", "Window (seconds)", "Janela (segundos)", "Fenêtre (secondes)", "Zeitfenster (Sekunden)", "Finestra (secondi)"}},
    {"sound_volume", {"Volumen", "Volume", "Volume", "Volume", "Lautstärke", "Volume"}},
    {"wheel_card", {"Rueda del mouse", "Mouse wheel", "Roda do mouse", "Molette de la souris", "Mausrad", "Rotellina del mouse"}},
    {"wheel_desc", {
        "Tavlin ya no controla el scroll automático (no funcionaba bien). Para que el mouse baje más rápido entre tweets, ajustá la velocidad de la rueda directamente desde Windows: abrí Propiedades del mouse → pestaña Rueda → aumentá las líneas por giro.",
        "Tavlin no longer controls auto-scroll (it didn't work well). To make the mouse move faster between tweets, adjust the wheel speed directly in Windows: open Mouse Properties → Wheel tab → increase lines per notch.",
        "O Tavlin não controla mais a rolagem automática (não funcionava bem). Para o mouse descer mais rápido entre os tweets, ajuste a velocidade da roda direto no Windows: abra Propriedades do mouse → guia Roda → aumente o número de linhas por vez.",
        "Tavlin ne gère plus le défilement automatique (il ne fonctionnait pas bien). Pour que la souris descende plus vite entre les tweets, réglez la vitesse de la molette directement dans Windows : ouvrez Propriétés de la souris → onglet Roulette → augmentez le nombre de lignes par cran.",
        "Tavlin steuert das automatische Scrollen nicht mehr (es hat nicht gut funktioniert). Damit die Maus schneller zwischen Tweets scrollt, stell die Geschwindigkeit des Mausrads direkt in Windows ein: Öffne Eigenschaften von Maus → Registerkarte Rad → erhöhe die Zeilen pro Raste.",
        "Tavlin non controlla più lo scorrimento automatico (non funzionava bene). Per far scorrere il mouse più velocemente tra i tweet, regola la velocità della rotellina direttamente da Windows: apri Proprietà del mouse → scheda Rotellina → aumenta le righe per scatto."}},
    {"wheel_open_btn", {"Abrir propiedades del mouse", "Open mouse properties", "Abrir propriedades do mouse", "Ouvrir les propriétés de la souris", "Mauseigenschaften öffnen", "Apri le proprietà del mouse"}},
    {"wheel_opened", {
        "Propiedades del mouse abiertas — andá a la pestaña 'Rueda'",
        "Mouse properties opened — go to the 'Wheel' tab",
        "Propriedades do mouse abertas — vá até a guia «Roda»",
        "Propriétés de la souris ouvertes — allez dans l'onglet « Roulette »",
        "Mauseigenschaften geöffnet — wechsle zur Registerkarte „Rad“",
        "Proprietà del mouse aperte — vai alla scheda «Rotellina»"}},
    {"cd_card", {"Cooldown automático", "Auto cooldown", "Cooldown automático", "Cooldown automatique", "Automatischer Cooldown", "Cooldown automatico"}},
    {"cd_desc", {
        "Pausa automática tras N ejecuciones seguidas para evitar penalizaciones.",
        "Automatic pause after N executions to avoid platform penalties.",
        "Pausa automática após N execuções seguidas para evitar penalidades.",
        "Pause automatique après N exécutions d'affilée pour éviter les pénalités.",
        "Automatische Pause nach N Ausführungen in Folge, um Sanktionen der Plattform zu vermeiden.",
        "Pausa automatica dopo N esecuzioni di fila per evitare penalizzazioni."}},
    {"cd_enable", {"Activar cooldown", "Enable cooldown", "Ativar cooldown", "Activer le cooldown", "Cooldown aktivieren", "Attiva il cooldown"}},
    {"cd_threshold", {"Ejecuciones antes de la pausa", "Executions before the pause", "Execuções antes da pausa", "Exécutions avant la pause", "Ausführungen vor der Pause", "Esecuzioni prima della pausa"}},
    {"cd_minutes", {"Duración de la pausa (min)", "Pause length (min)", "Duração da pausa (min)", "Durée de la pause (min)", "Pausendauer (min)", "Durata della pausa (min)"}},
    {"cd_active_title", {"❄ Cooldown activo", "❄ Cooldown active", "❄ Cooldown ativo", "❄ Cooldown en cours", "❄ Cooldown aktiv", "❄ Cooldown attivo"}},
    {"cd_enabled_title", {"Cooldown activado", "Cooldown enabled", "Cooldown ativado", "Cooldown activé", "Cooldown eingeschaltet", "Cooldown abilitato"}},
    {"cd_time_left", {"Tiempo restante", "Time left", "Tempo restante", "Temps restant", "Verbleibende Zeit", "Tempo rimanente"}},
    {"cd_cancel", {"Cancelar cooldown", "Cancel cooldown", "Cancelar cooldown", "Annuler le cooldown", "Cooldown abbrechen", "Annulla il cooldown"}},
    {"sch_card", {"Horario activo", "Active hours", "Horário ativo", "Heures actives", "Aktive Zeiten", "Fascia oraria attiva"}},
    {"sch_desc", {
        "Tavlin solo funciona dentro de este rango horario; fuera de él, la tecla no hace nada.",
        "Tavlin only runs within these hours; outside them, the hotkey does nothing.",
        "O Tavlin só funciona dentro deste horário; fora dele, a tecla não faz nada.",
        "Tavlin ne s'exécute que pendant cette plage horaire ; en dehors, le raccourci ne fait rien.",
        "Tavlin arbeitet nur in diesem Zeitraum; außerhalb davon bewirkt die Taste nichts.",
        "Tavlin funziona solo in questa fascia oraria; al di fuori, il tasto non fa nulla."}},
    {"sch_enable", {"Usar horario activo", "Enable active hours", "Usar horário ativo", "Utiliser les heures actives", "Aktive Zeiten verwenden", "Attiva la fascia oraria"}},
    {"sch_start", {"Hora de inicio", "Start hour", "Hora de início", "Heure de début", "Startzeit (Stunde)", "Ora di inizio"}},
    {"sch_end", {"Hora de fin", "End hour", "Hora de término", "Heure de fin", "Endzeit (Stunde)", "Ora di fine"}},
    {"sch_note", {
        "Si inicio > fin, el rango cruza la medianoche (ej: 20 → 04).",
        "If start > end, the range wraps past midnight (e.g. 20 → 04).",
        "Se início > término, o intervalo passa da meia-noite (ex.: 20 → 04).",
        "Si début > fin, la plage passe minuit (ex. : 20 → 04).",
        "Wenn Start > Ende, reicht der Zeitraum über Mitternacht (z. B. 20 → 04).",
        "Se inizio > fine, la fascia supera la mezzanotte (es.: 20 → 04)."}},
    {"mi_card", {"Intervalo mínimo", "Minimum interval", "Intervalo mínimo", "Intervalle minimal", "Mindestabstand", "Intervallo minimo"}},
    {"mi_desc", {
        "Obliga a esperar un mínimo de segundos entre cada ejecución, incluso si presionás la tecla varias veces seguidas — evita ráfagas que delatan un patrón automatizado.",
        "Forces a minimum wait between executions, even if you hit the hotkey repeatedly — prevents bursts that give away an automated pattern.",
        "Obriga a esperar um mínimo de segundos entre cada execução, mesmo se você apertar a tecla várias vezes seguidas — evita rajadas que denunciam um padrão automatizado.",
        "Impose une attente minimale entre chaque exécution, même si vous appuyez plusieurs fois de suite sur le raccourci — évite les rafales qui trahissent un comportement automatisé.",
        "Erzwingt eine Mindestwartezeit in Sekunden zwischen den Ausführungen, auch wenn du die Taste mehrmals hintereinander drückst — verhindert Serien, die ein automatisiertes Muster verraten.",
        "Impone un'attesa minima in secondi tra un'esecuzione e l'altra, anche se premi il tasto più volte di fila — evita raffiche che tradiscono uno schema automatizzato."}},
    {"mi_enable", {"Activar intervalo mínimo", "Enable minimum interval", "Ativar intervalo mínimo", "Activer l'intervalle minimal", "Mindestabstand aktivieren", "Attiva l'intervallo minimo"}},
    {"mi_seconds", {"Segundos entre ejecuciones", "Seconds between executions", "Segundos entre execuções", "Secondes entre les exécutions", "Sekunden zwischen Ausführungen", "Secondi tra le esecuzioni"}},
    {"emoji_card", {"Rotación de emojis", "Emoji rotation", "Rotação de emojis", "Rotation des emojis", "Emoji-Rotation", "Rotazione delle emoji"}},
    {"emoji_card_desc", {
        "El placeholder {EMOJI} se reemplaza por uno aleatorio de esta lista al ejecutar la macro. Si está vacía, se usa un set predeterminado.",
        "The {EMOJI} placeholder is replaced with a random emoji from this list when the macro runs. If it's empty, a default set is used.",
        "O marcador {EMOJI} é substituído por um emoji aleatório desta lista quando a macro é executada. Se ela estiver vazia, é usado um conjunto padrão.",
        "La variable {EMOJI} est remplacée par un emoji aléatoire de cette liste à l'exécution de la macro. Si elle est vide, une sélection par défaut est utilisée.",
        "Der Platzhalter {EMOJI} wird beim Ausführen des Makros durch ein zufälliges Emoji aus dieser Liste ersetzt. Ist sie leer, wird eine Standardauswahl verwendet.",
        "Il segnaposto {EMOJI} viene sostituito da un'emoji casuale di questa lista quando la macro viene eseguita. Se è vuota, si usa un set predefinito."}},
    {"emoji_picker_hint", {
        "Elegí un emoji del selector o pegalo en el campo.",
        "Pick an emoji from the picker or paste one into the field.",
        "Escolha um emoji no seletor ou cole-o no campo.",
        "Choisissez un emoji dans le sélecteur ou collez-le dans le champ.",
        "Wähle ein Emoji in der Auswahl oder füge es in das Feld ein.",
        "Scegli un'emoji dal selettore o incollala nel campo."}},
    {"emoji_open_picker_btn", {"😀 Abrir selector", "😀 Open picker", "😀 Abrir seletor", "😀 Ouvrir le sélecteur", "😀 Auswahl öffnen", "😀 Apri il selettore"}},
    {"emoji_add_btn", {"+ Agregar", "+ Add", "+ Adicionar", "+ Ajouter", "+ Hinzufügen", "+ Aggiungi"}},
    {"emoji_list_title", {"Emojis en rotación", "Emojis in rotation", "Emojis em rotação", "Emojis en rotation", "Emojis in der Rotation", "Emoji in rotazione"}},
    {"emoji_empty_msg", {
        "Sin emojis personalizados — {EMOJI} usará un set predeterminado",
        "No custom emojis — {EMOJI} will use a default set",
        "Sem emojis personalizados — {EMOJI} vai usar um conjunto padrão",
        "Aucun emoji personnalisé — {EMOJI} utilisera une sélection par défaut",
        "Keine eigenen Emojis — {EMOJI} verwendet eine Standardauswahl",
        "Nessuna emoji personalizzata — {EMOJI} userà un set predefinito"}},
    {"emoji_dup_msg", {"Ese emoji ya está en la rotación", "That emoji is already in the rotation", "Esse emoji já está na rotação", "Cet emoji est déjà dans la rotation", "Dieses Emoji ist bereits in der Rotation", "Questa emoji è già nella rotazione"}},
    {"emoji_picker_pop_title", {"Elegí un emoji", "Pick an emoji", "Escolha um emoji", "Choisissez un emoji", "Emoji auswählen", "Scegli un'emoji"}},
    {"emoji_picker_pop_hint", {
        "Hacé clic en un emoji para sumarlo a la rotación.",
        "Click an emoji to add it to the rotation.",
        "Clique em um emoji para adicioná-lo à rotação.",
        "Cliquez sur un emoji pour l'ajouter à la rotation.",
        "Klicke auf ein Emoji, um es zur Rotation hinzuzufügen.",
        "Fai clic su un'emoji per aggiungerla alla rotazione."}},
    {"close", {"Cerrar", "Close", "Fechar", "Fermer", "Schließen", "Chiudi"}},
    {"accent_card", {"Color de acento", "Accent color", "Cor de destaque", "Couleur d'accent", "Akzentfarbe", "Colore d'accento"}},
    {"lang_card", {"Idioma", "Language", "Idioma", "Langue", "Sprache", "Lingua"}},
    {"lang_label", {"Idioma de la interfaz", "Interface language", "Idioma da interface", "Langue de l'interface", "Sprache der Oberfläche", "Lingua dell'interfaccia"}},
    {"btn_save_settings", {"Guardar ajustes", "Save settings", "Salvar configurações", "Enregistrer les paramètres", "Einstellungen speichern", "Salva impostazioni"}},
    {"reset_defaults", {"Restablecer valores predeterminados", "Reset to defaults", "Restaurar padrões", "Rétablir les valeurs par défaut", "Auf Standardwerte zurücksetzen", "Ripristina i valori predefiniti"}},

    // Statistics
    {"stats_title", {"Estadísticas", "Statistics", "Estatísticas", "Statistiques", "Statistiken", "Statistiche"}},
    {"stats_sub", {
        "Tu actividad por sesión, por perfil y en total.",
        "Your activity by session, by profile and overall.",
        "Sua atividade por sessão, por perfil e no total.",
        "Votre activité par session, par profil et au total.",
        "Deine Aktivität pro Sitzung, pro Profil und insgesamt.",
        "La tua attività per sessione, per profilo e in totale."}},
    {"this_session", {"Esta sesión", "This session", "Esta sessão", "Cette session", "Diese Sitzung", "Questa sessione"}},
    {"total_accum", {"Total acumulado", "All-time total", "Total acumulado", "Total cumulé", "Gesamtsumme", "Totale accumulato"}},
    {"blocked_session", {"Bloqueadas en esta sesión", "Blocked this session", "Bloqueadas nesta sessão", "Bloquées pendant cette session", "In dieser Sitzung blockiert", "Bloccate in questa sessione"}},
    {"by_profile", {"Por perfil", "By profile", "Por perfil", "Par profil", "Pro Profil", "Per profilo"}},
    {"btn_reset_ses", {"Resetear sesión", "Reset session", "Zerar sessão", "Réinitialiser la session", "Sitzung zurücksetzen", "Azzera sessione"}},
    {"recent_hist", {"Historial reciente", "Recent history", "Histórico recente", "Historique récent", "Letzte Ausführungen", "Cronologia recente"}},
    {"no_execs", {"Todavía no hay ejecuciones", "No executions yet", "Ainda não há execuções", "Aucune exécution pour l'instant", "Noch keine Ausführungen", "Ancora nessuna esecuzione"}},
    {"btn_export_csv", {"Exportar CSV", "Export CSV", "Exportar CSV", "Exporter en CSV", "Als CSV exportieren", "Esporta CSV"}},

    // Status confirmations
    {"status_saved_profile", {"✓ Perfil guardado", "✓ Profile saved", "✓ Perfil salvo", "✓ Profil enregistré", "✓ Profil gespeichert", "✓ Profilo salvato"}},
    {"status_saved_template", {"✓ Plantilla guardada", "✓ Template saved", "✓ Modelo salvo", "✓ Modèle enregistré", "✓ Vorlage gespeichert", "✓ Modello salvato"}},
    {"status_saved_settings", {"✓ Ajustes guardados", "✓ Settings saved", "✓ Configurações salvas", "✓ Paramètres enregistrés", "✓ Einstellungen gespeichert", "✓ Impostazioni salvate"}},
    {"status_reset_cnt", {"↺ Contador reseteado", "↺ Counter reset", "↺ Contador zerado", "↺ Compteur réinitialisé", "↺ Zähler zurückgesetzt", "↺ Contatore azzerato"}},
    {"status_reset_ses", {"↺ Sesión reseteada", "↺ Session reset", "↺ Sessão zerada", "↺ Session réinitialisée", "↺ Sitzung zurückgesetzt", "↺ Sessione azzerata"}},
    {"status_stopped", {"■ Motor detenido", "■ Engine stopped", "■ Motor parado", "■ Moteur arrêté", "■ Motor gestoppt", "■ Motore fermato"}},

    // X tools
    {"tools_title", {"Herramientas para X", "Tools for X", "Ferramentas para o X", "Outils pour X", "Werkzeuge für X", "Strumenti per X"}},
    {"tools_sub", {
        "Utilidades para tu cuenta de X y para inspeccionar tweets.",
        "Utilities for your X account and for inspecting tweets.",
        "Utilitários para a sua conta do X e para inspecionar tweets.",
        "Des utilitaires pour votre compte X et pour inspecter des tweets.",
        "Hilfsmittel für dein X-Konto und zum Untersuchen von Tweets.",
        "Utilità per il tuo account X e per ispezionare i tweet."}},
    {"cl_title", {"Limpieza de cuenta", "Account clean-up", nullptr, nullptr, nullptr, nullptr}},
    {"cl_desc", {
        "Deshacé tus retweets o borrá todo el contenido de tu cuenta (retweets, posts y likes) directamente desde tu sesión de X en el navegador.",
        "Undo your retweets or delete everything on your account (retweets, posts and likes) straight from your X session in the browser.",
        nullptr, nullptr, nullptr, nullptr}},
    {"cl_btn_rt", {"Borrar retweets", "Delete retweets", nullptr, nullptr, nullptr, nullptr}},
    {"cl_btn_all", {"Borrar todo", "Delete everything", nullptr, nullptr, nullptr, nullptr}},
    {"cl_confirm_rt", {
        "⚠ Esto va a borrar todos tus retweets. Es IRREVERSIBLE. ¿Seguir?",
        "⚠ This will delete all your retweets. It is IRREVERSIBLE. Continue?",
        nullptr, nullptr, nullptr, nullptr}},
    {"cl_confirm_all", {
        "⚠ Esto va a borrar tus retweets, tus posts Y tus likes. Es IRREVERSIBLE. ¿Seguir?",
        "⚠ This will delete your retweets, your posts AND your likes. It is IRREVERSIBLE. Continue?",
        nullptr, nullptr, nullptr, nullptr}},
    {"cl_note", {
        "Dejá abierta la pestaña de X mientras dura la limpieza. X limita la cantidad de acciones por hora, así que con mucho contenido puede tardar un buen rato.",
        "Keep the X tab open while the clean-up runs. X limits how many actions you can take per hour, so with a lot of content it can take a while.",
        nullptr, nullptr, nullptr, nullptr}},
    {"tweet_insp_title", {"Inspector de tweets", "Tweet inspector", "Inspetor de tweets", "Inspecteur de tweets", "Tweet-Inspektor", "Ispettore di tweet"}},
    {"tweet_insp_desc", {
        "Pegá el link de un tweet para ver sus likes, sus respuestas y sus datos públicos.",
        "Paste a tweet's link to see its likes, replies and public details.",
        "Cole o link de um tweet para ver as curtidas, as respostas e os dados públicos dele.",
        "Collez le lien d'un tweet pour voir ses j'aime, ses réponses et ses informations publiques.",
        "Füge den Link eines Tweets ein, um seine Likes, Antworten und öffentlichen Angaben zu sehen.",
        "Incolla il link di un tweet per vederne i like, le risposte e i dati pubblici."}},
    {"tweet_url_label", {"Link del tweet", "Tweet link", "Link do tweet", "Lien du tweet", "Tweet-Link", "Link del tweet"}},
    {"btn_fetch_tweet", {"Inspeccionar", "Inspect", "Inspecionar", "Inspecter", "Abrufen", "Ispeziona"}},
    {"tweet_insp_note", {
        "Limitación: muestra conteos totales, no identidades individuales.\nPara ver quién retuiteó específicamente se requiere la API oficial de X (OAuth).\nSi obtenés error HTTP, X puede haber actualizado su endpoint público.",
        "Limitation: shows aggregate counts, not individual identities.\nTo see who specifically retweeted, X's official API (OAuth) is required.\nIf you get an HTTP error, X may have updated their public endpoint.",
        "Limitação: mostra contagens totais, não identidades individuais.\nPara ver quem retuitou especificamente, é necessária a API oficial do X (OAuth).\nSe aparecer um erro HTTP, o X pode ter atualizado o endpoint público dele.",
        "Limite : affiche des totaux, pas les identités individuelles.\nPour savoir précisément qui a retweeté, l'API officielle de X (OAuth) est nécessaire.\nEn cas d'erreur HTTP, X a peut-être modifié son point d'accès public.",
        "Einschränkung: zeigt Gesamtzahlen, keine einzelnen Personen.\nUm zu sehen, wer genau retweetet hat, ist die offizielle X-API (OAuth) nötig.\nWenn du einen HTTP-Fehler bekommst, hat X womöglich seinen öffentlichen Endpunkt geändert.",
        "Limitazione: mostra conteggi totali, non le singole identità.\nPer vedere chi ha ritwittato nello specifico serve l'API ufficiale di X (OAuth).\nSe ricevi un errore HTTP, X potrebbe aver aggiornato il suo endpoint pubblico."}},
};
// clang-format on

ordered_json build_langs() {
  // Starts as an explicit empty object, not as a null value, so the result is an object whatever
  // the loops add. ordered_json keeps members in the order they were added, so the languages come
  // out in the order of LANG_CODES, "es" first.
  ordered_json langs = ordered_json::object();
  // Goes through the whole table once per language instead of once in all. The work is small and
  // is done a single time for the program, and in return one language's object is finished before
  // the next is begun.
  for (std::size_t lang = 0; lang < LANG_CODES.size(); ++lang) {
    // Declared inside the loop so that each language starts from an empty object. That matters
    // because the previous one was moved from, and because a key that one language lacks must not
    // be inherited from the language before it.
    ordered_json table = ordered_json::object();
    // Rows are visited in table order, so the keys of each language follow the order in which they
    // are written above. Two languages differ in their key order only by the keys that one of them
    // lacks.
    for (const Row& row : ROWS) {
      // Skipping a null is needed for more than tidiness: building a JSON string from a null
      // character pointer is undefined behaviour. Traced for "cl_title": at index 0 the Spanish
      // table gets "Limpieza de cuenta", at index 1 the English one gets "Account clean-up", and
      // at indexes 2 to 5 nothing is added. The key is then absent from "pt", "fr", "de" and "it",
      // not present with an empty or null value, so a reader can tell a missing translation by
      // looking for the key. The texts are copied into the JSON.
      if (row.text[lang] != nullptr) table[row.key] = row.text[lang];
    }
    // Moved because the table holds a string for nearly every row and is not used again in this
    // pass; a copy would duplicate them all for nothing.
    langs[LANG_CODES[lang]] = std::move(table);
  }
  // The result has the shape {"es": {key: text, ...}, "en": {...}, ...}, with one member for each
  // code, even for a language that had no texts at all.
  return langs;
}

}  // namespace

// Gives the full set, all languages at once, for a caller that wants to choose or fall back by
// itself. The reference stays valid until the program's static objects are destroyed, so it can be
// kept, but should not be used from the destructor of another static object.
const ordered_json& LANGS() {
  // Built on the first call and not at program start, so a caller that runs during another file's
  // static initialisation still gets a finished object; the tables it reads are constexpr and
  // exist before that. If several threads make the first call together, one builds and the others
  // wait. Should building throw, for lack of memory for instance, the object counts as not built
  // and the next call tries again.
  static const ordered_json langs = build_langs();
  return langs;
}

// Maps each code to the name to show for it, as in {"es":"Español","en":"English",...}, in the
// order of LANG_CODES. It does not touch LANGS(), so asking for the names alone does not build the
// large table.
const ordered_json& LANG_NAMES() {
  // The lambda is called on the spot. It lets the object be filled in a loop and still be const
  // afterwards, with the same once-only, thread-aware initialisation as in LANGS().
  static const ordered_json names = [] {
    ordered_json n = ordered_json::object();
    // One index reads both arrays, which is what ties a name to its code: i = 3 stores "Français"
    // under "fr".
    for (std::size_t i = 0; i < LANG_CODES.size(); ++i) n[LANG_CODES[i]] = LANG_OWN_NAMES[i];
    return n;
  }();
  return names;
}

// Returns the texts for a code, or the Spanish ones when the code is unknown, so the caller always
// gets a usable object and need not check for failure. The comparison is exact: "pt" is found,
// while "PT", "pt-BR" and an empty code all give Spanish. The fallback is for whole languages, not
// for single keys: the table for "fr" comes back without "cl_title", and a caller that needs a
// text for it has to handle the absence itself, for example by looking in the "es" or "en" table.
const ordered_json& strings_for_language(std::string_view language) {
  // Bound by reference, not copied. The function returns a reference into this object, so a local
  // copy here would leave the caller with a dangling one.
  const ordered_json& langs = LANGS();
  // The view is turned into a std::string because the object's keys are of that type and a view
  // need not end in a NUL. The temporary lives only to the end of this statement, which is enough:
  // the iterator points into langs, not into the search text.
  const auto found = langs.find(std::string(language));
  // find gives end() for an unknown code, and end() must not be dereferenced, hence the test
  // first. at("es") would throw if that member were missing, but build_langs adds one for each
  // entry of LANG_CODES, so the fallback holds as long as "es" stays in that list. Changing the
  // default language means changing the code here to another one from the list, preferably one
  // that has a text in each row, as "es" and "en" do.
  return found != langs.end() ? *found : langs.at("es");
}

}  // namespace tavlin
