// The interface string tables: languages and their names, one key order for all tables,
// the texts that must arrive word for word, the Spanish table for an unknown language, and
// the placeholders and line breaks that every translation keeps.
#include "bridge/languages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace tavlin {
namespace {

// The account clean-up rows, present only in the Spanish and English tables.
const std::set<std::string> CLEANUP_KEYS = {
    "cl_title", "cl_desc", "cl_btn_rt", "cl_btn_all", "cl_confirm_rt", "cl_confirm_all", "cl_note"};

// ordered_json keeps rows in the order they were inserted, so the vector shows the table's own
// order. Comparing two such vectors checks which keys exist and also where each one stands.
std::vector<std::string> keys_of(const ordered_json& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table.items()) keys.push_back(key);
  return keys;
}

// Both at() calls throw on a missing language or key, and get throws on a value that is not a
// string, so a gap fails the calling test instead of reading as an empty text.
std::string text_of(const std::string& lang, const std::string& key) {
  return LANGS().at(lang).at(key).get<std::string>();
}

TEST(Languages, CodesAndOwnNamesInOrder) {
  // A vector of pairs rather than a map, so that two languages changing places fails just as a
  // changed name does.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"es", "Español"},  {"en", "English"}, {"pt", "Português"},
      {"fr", "Français"}, {"de", "Deutsch"}, {"it", "Italiano"}};
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& [code, name] : LANG_NAMES().items()) names.emplace_back(code, name);
  EXPECT_EQ(names, expected);

  // The codes come from the expected list above, so a new language is entered once in this test.
  // It then needs both a name and a string table, at the same position in each.
  std::vector<std::string> codes;
  for (const auto& [code, name] : expected) codes.push_back(code);
  EXPECT_EQ(keys_of(LANGS()), codes);
}

TEST(Languages, EveryTableListsItsKeysInTheCommonOrder) {
  // The Spanish table sets the order; every other table is it, or it without the clean-up
  // rows, key for key.
  const std::vector<std::string> all = keys_of(LANGS().at("es"));
  // A row added to every table raises both 174 here and 167 below. A row for Spanish and English
  // alone raises just this one and must also be named in CLEANUP_KEYS. The test stops on a
  // mismatch because the lists built below start from this one.
  ASSERT_EQ(all.size(), 174u);
  // A set drops repeats, so equal sizes mean that no key is listed twice. A second row under the
  // same key would otherwise go unnoticed, because a lookup in ordered_json stops at the first
  // match.
  ASSERT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  std::vector<std::string> without_cleanup;
  for (const auto& key : all) {
    // Skipping keys while walking the full list leaves the others in their relative order, so the
    // shorter tables are held to the Spanish order too, not just to the same set of keys.
    if (CLEANUP_KEYS.count(key) == 0) without_cleanup.push_back(key);
  }
  // 174 rows less the 7 in CLEANUP_KEYS. A name in that set which the Spanish table does not have
  // removes nothing and leaves 168, so this also checks the spelling of the set.
  ASSERT_EQ(without_cleanup.size(), 167u);

  // The map points at the two vectors above, which must stay alive and unchanged while the loop
  // runs. Spanish is absent because it is the reference itself.
  const std::map<std::string, const std::vector<std::string>*> expected = {
      {"en", &all},
      {"pt", &without_cleanup},
      {"fr", &without_cleanup},
      {"de", &without_cleanup},
      {"it", &without_cleanup}};
  for (const auto& [lang, keys] : expected) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(keys_of(LANGS().at(lang)), *keys);
  }
}

// Texts are pinned to the byte. Editing one of these rows in a table means editing it here as
// well; rows not listed are covered just by the general checks in the later tests.
TEST(Languages, QuotedTextsAreExact) {
  struct Case {
    const char* lang;
    const char* key;
    const char* text;
  };
  // Adjacent literals are joined with nothing between them, so the space that ends a piece belongs
  // to the text: "secuencia " followed by "automática." gives one space. Typographic characters
  // count as well: a plain hyphen in place of the minus sign in "−1 RT fallido" fails.
  const Case cases[] = {
      {"es", "confirm_delete_profile",
       "¿Borrar el perfil «{name}»? Esta acción no se puede deshacer."},
      {"en", "confirm_delete_profile", "Delete profile “{name}”? This can't be undone."},
      {"pt", "confirm_delete_profile",
       "Excluir o perfil «{name}»? Esta ação não pode ser desfeita."},
      {"fr", "confirm_delete_profile",
       "Supprimer le profil « {name} » ? Cette action est irréversible."},
      {"de", "confirm_delete_profile",
       "Profil „{name}“ löschen? Das kann nicht rückgängig gemacht werden."},
      {"it", "confirm_delete_profile",
       "Eliminare il profilo «{name}»? L'azione non può essere annullata."},
      {"es", "nav_inicio", "Inicio"},
      {"en", "nav_inicio", "Home"},
      {"es", "nav_perfiles", "Perfiles"},
      {"en", "nav_perfiles", "Profiles"},
      {"es", "nav_plantilla", "Plantilla"},
      {"en", "nav_plantilla", "Template"},
      {"es", "nav_ajustes", "Ajustes"},
      {"en", "nav_ajustes", "Settings"},
      {"es", "nav_stats", "Estadísticas"},
      {"en", "nav_stats", "Statistics"},
      {"es", "nav_tools", "Herramientas"},
      {"en", "nav_tools", "Tools"},
      {"de", "nav_tools", "Werkzeuge"},
      {"es", "engine_desc",
       "Presioná la tecla configurada en cualquier campo de texto\npara ejecutar la secuencia "
       "automática."},
      {"en", "engine_desc",
       "Press the configured key in any text field\nto run the automatic sequence."},
      {"es", "btn_rt_subtract", "−1 RT fallido"},
      {"en", "btn_rt_subtract", "−1 Failed RT"},
      {"es", "max_profiles_reached", "⚠ Llegaste al máximo de perfiles"},
      {"en", "max_profiles_reached", "⚠ Reached the maximum number of profiles"},
      {"es", "emoji_hint",
       "{EMOJI} inserta un emoji aleatorio de un set elegido para sumar variedad: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 "
       "👏 😎"},
      {"en", "emoji_hint",
       "{EMOJI} inserts a random emoji from a curated set to add variety: 🔥 🚀 💪 ✨ 🙌 💯 ⚡ 🎯 👏 😎"},
      {"es", "unsaved_confirm_msg",
       "Hay cambios sin guardar en esta sección.\n\nSí = Aplicar  ·  No = Descartar  ·  Cancelar = "
       "Quedarse"},
      {"en", "unsaved_confirm_msg",
       "There are unsaved changes in this section.\n\nYes = Apply  ·  No = Discard  ·  Cancel = "
       "Stay here"},
      {"es", "t_paste_hint",
       "Pausa aleatoria entre pegar el mensaje y empezar a borrar el link.\nMayor valor = "
       "comportamiento más humano. Recomendado: 300–800 ms."},
      {"en", "t_paste_hint",
       "Random pause between pasting the message and starting to delete the link.\nHigher value = "
       "more human-like behavior. Recommended: 300–800 ms."},
      {"es", "t_enter_hint",
       "Tiempo de espera final antes de presionar Enter para enviar el mensaje.\nRecomendado: "
       "80–200 ms."},
      {"en", "t_enter_hint",
       "Final wait before pressing Enter to send the message.\nRecommended: 80–200 ms."},
      {"es", "cardwait_hint",
       "Pausa extra para que X muestre la tarjeta del link ARRIBA antes de borrarlo.\nSubilo si a "
       "veces borra antes de que aparezca el link. 0 = desactivado. Probá 600–1200 ms."},
      {"en", "cardwait_hint",
       "Extra pause so X can show the link card ABOVE before deleting it.\nRaise it if it "
       "sometimes deletes before the link appears. 0 = off. Try 600–1200 ms."},
      {"es", "type_speed_hint",
       "Tiempo entre cada tecla al escribir. Más alto = más humano. Recomendado: 18–65 ms."},
      {"en", "type_speed_hint",
       "Time between each key while typing. Higher = more human. Recommended: 18–65 ms."},
      {"es", "bs_hint",
       "Intervalo entre cada tecla Backspace al borrar el link del campo de texto.\nMenor valor = "
       "borrado más rápido. Recomendado: 2–8 ms."},
      {"en", "bs_hint",
       "Interval between each Backspace key press when deleting the link.\nLower value = faster "
       "deletion. Recommended: 2–8 ms."},
      {"es", "bs_preset_slow", "Lento"},
      {"en", "bs_preset_slow", "Slow"},
      {"es", "bs_preset_normal", "Normal"},
      {"en", "bs_preset_normal", "Normal"},
      {"es", "bs_preset_fast", "Rápido"},
      {"en", "bs_preset_fast", "Fast"},
      {"es", "bs_preset_ultra", "Ultra"},
      {"en", "bs_preset_ultra", "Ultra"},
      {"es", "bs_preset_instant", "Instante"},
      {"en", "bs_preset_instant", "Instant"},
      {"es", "wheel_desc",
       "Tavlin ya no controla el scroll automático (no funcionaba bien). Para que el mouse baje "
       "más rápido entre tweets, ajustá la velocidad de la rueda directamente desde Windows: abrí "
       "Propiedades del mouse → pestaña Rueda → aumentá las líneas por giro."},
      {"en", "wheel_desc",
       "Tavlin no longer controls auto-scroll (it didn't work well). To make the mouse move faster "
       "between tweets, adjust the wheel speed directly in Windows: open Mouse Properties → Wheel "
       "tab → increase lines per notch."},
      {"es", "wheel_opened", "Propiedades del mouse abiertas — andá a la pestaña 'Rueda'"},
      {"en", "wheel_opened", "Mouse properties opened — go to the 'Wheel' tab"},
      {"es", "cd_desc", "Pausa automática tras N ejecuciones seguidas para evitar penalizaciones."},
      {"en", "cd_desc", "Automatic pause after N executions to avoid platform penalties."},
      {"es", "sch_note", "Si inicio > fin, el rango cruza la medianoche (ej: 20 → 04)."},
      {"en", "sch_note", "If start > end, the range wraps past midnight (e.g. 20 → 04)."},
      {"es", "mi_desc",
       "Obliga a esperar un mínimo de segundos entre cada ejecución, incluso si presionás la tecla "
       "varias veces seguidas — evita ráfagas que delatan un patrón automatizado."},
      {"en", "mi_desc",
       "Forces a minimum wait between executions, even if you hit the hotkey repeatedly — prevents "
       "bursts that give away an automated pattern."},
      {"es", "emoji_card_desc",
       "El placeholder {EMOJI} se reemplaza por uno aleatorio de esta lista al ejecutar la macro. "
       "Si está vacía, se usa un set predeterminado."},
      {"en", "emoji_card_desc",
       "The {EMOJI} placeholder is replaced with a random emoji from this list when the macro "
       "runs. If it's empty, a default set is used."},
      {"es", "emoji_empty_msg", "Sin emojis personalizados — {EMOJI} usará un set predeterminado"},
      {"en", "emoji_empty_msg", "No custom emojis — {EMOJI} will use a default set"},
      {"es", "emoji_dup_msg", "Ese emoji ya está en la rotación"},
      {"en", "emoji_dup_msg", "That emoji is already in the rotation"},
      {"es", "status_saved_profile", "✓ Perfil guardado"},
      {"en", "status_saved_profile", "✓ Profile saved"},
      {"es", "status_saved_template", "✓ Plantilla guardada"},
      {"en", "status_saved_template", "✓ Template saved"},
      {"es", "status_saved_settings", "✓ Ajustes guardados"},
      {"en", "status_saved_settings", "✓ Settings saved"},
      {"es", "status_reset_cnt", "↺ Contador reseteado"},
      {"en", "status_reset_cnt", "↺ Counter reset"},
      {"es", "status_reset_ses", "↺ Sesión reseteada"},
      {"en", "status_reset_ses", "↺ Session reset"},
      {"es", "status_stopped", "■ Motor detenido"},
      {"en", "status_stopped", "■ Engine stopped"},
      {"es", "cl_confirm_all",
       "⚠ Esto va a borrar tus retweets, tus posts Y tus likes. Es IRREVERSIBLE. ¿Seguir?"},
      {"en", "cl_confirm_all",
       "⚠ This will delete your retweets, your posts AND your likes. It is IRREVERSIBLE. "
       "Continue?"},
      {"es", "tweet_insp_note",
       "Limitación: muestra conteos totales, no identidades individuales.\nPara ver quién retuiteó "
       "específicamente se requiere la API oficial de X (OAuth).\nSi obtenés error HTTP, X puede "
       "haber actualizado su endpoint público."},
      {"en", "tweet_insp_note",
       "Limitation: shows aggregate counts, not individual identities.\nTo see who specifically "
       "retweeted, X's official API (OAuth) is required.\nIf you get an HTTP error, X may have "
       "updated their public endpoint."},
  };
  for (const Case& c : cases) {
    // Puts for example "es/nav_inicio" on a failure, since the comparison alone would show two
    // texts without saying which row they come from.
    SCOPED_TRACE(std::string(c.lang) + "/" + c.key);
    EXPECT_EQ(text_of(c.lang, c.key), c.text);
  }
}

TEST(Languages, EveryTextIsNonBlankValidUtf8) {
  for (const auto& [lang, table] : LANGS().items()) {
    for (const auto& [key, value] : table.items()) {
      SCOPED_TRACE(lang + "/" + key);
      // Must come before get, which throws on a value of another type. A failed ASSERT leaves the
      // whole test, so rows after the first such value are not looked at.
      ASSERT_TRUE(value.is_string());
      const auto text = value.get<std::string>();
      EXPECT_TRUE(utf8::is_valid(text));
      // Asked separately from the trim comparison below, because an empty text is equal to its
      // trimmed self and would pass there.
      EXPECT_FALSE(utf8::is_blank(text));
      EXPECT_EQ(utf8::trim(text), text) << "no stray white space at either end";
    }
  }
}

// A translation that drops, renames or adds a placeholder, or joins or splits lines, shows
// the page a different message; every language keeps the Spanish text's shape.
TEST(Languages, TranslationsKeepPlaceholdersAndLineBreaks) {
  // One pair of braces with no other brace inside, so "{a{b}" yields "{b}". An empty pair "{}"
  // matches too and is then turned down by the list of known names.
  const std::regex placeholder(R"(\{[^{}]*\})");
  // A multiset ignores position but counts repeats: a translation may move {EMOJI} to another
  // place in the sentence, while using it twice where Spanish has it once is a difference. The
  // regex iterators refer to both the text and the pattern, so each has to outlive the loop.
  const auto placeholders = [&](const std::string& text) {
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
      found.insert(it->str());
    }
    return found;
  };
  // The number of breaks is compared, not where they fall, since translated lines differ in
  // length. In unsaved_confirm_msg the blank line counts as two.
  const auto line_breaks = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };

  const ordered_json& spanish = LANGS().at("es");
  for (const auto& [lang, table] : LANGS().items()) {
    for (const auto& [key, value] : table.items()) {
      SCOPED_TRACE(lang + "/" + key);
      const auto text = value.get<std::string>();
      // A key that Spanish lacks makes at() throw and fails the test. Spanish passes through this
      // loop too and is compared with itself, which cannot fail.
      const auto reference = spanish.at(key).get<std::string>();
      for (const auto& p : placeholders(text)) {
        // This is the check that holds the Spanish text itself to the two known names. A new
        // placeholder has to be added here before a table can use it.
        EXPECT_TRUE(p == "{name}" || p == "{EMOJI}") << p;
      }
      EXPECT_EQ(placeholders(text), placeholders(reference));
      EXPECT_EQ(line_breaks(text), line_breaks(reference));
    }
  }
  // The rows the page and the engine fill in carry their placeholder in every language.
  for (const auto& [lang, table] : LANGS().items()) {
    SCOPED_TRACE(lang);
    // The comparison with Spanish would still pass if a placeholder vanished from all the tables
    // at once, so its presence in these rows is asked for directly.
    EXPECT_NE(text_of(lang, "confirm_delete_profile").find("{name}"), std::string::npos);
    for (const char* key : {"emoji_hint", "emoji_card_desc", "emoji_empty_msg"}) {
      EXPECT_NE(text_of(lang, key).find("{EMOJI}"), std::string::npos) << key;
    }
  }
}

// The limit is written out in each translation as plain text, so a change of the limit has to be
// carried into every table by hand and then into this test.
TEST(Languages, ProfilesSubtitleStatesTheLimitOfTen) {
  for (const auto& [lang, table] : LANGS().items()) {
    SCOPED_TRACE(lang);
    const auto text = table.at("perfiles_sub").get<std::string>();
    EXPECT_NE(text.find("10"), std::string::npos) << text;
    // Matches a 5 that stands alone, with no digit on either side: "5 perfiles" is refused, while
    // "15" or "50" would not match. The two alternatives with ^ and $ cover a 5 at the very start
    // or end of the text.
    EXPECT_EQ(std::regex_search(text, std::regex(R"((^|[^0-9])5([^0-9]|$))")), false) << text;
  }
}

TEST(Languages, UnknownLanguageGetsTheSpanishTable) {
  for (const char* code : {"es", "en", "pt", "fr", "de", "it"}) {
    // Addresses are compared, not contents: the function must hand out a reference to the table
    // inside LANGS(), so a version that returned an equal copy would fail.
    EXPECT_EQ(&strings_for_language(code), &LANGS().at(code)) << code;
  }
  // Codes are matched whole, without trimming or cutting off a region. "en " is the telling case,
  // as trimming it would give English; "ES" and "es-AR" would end at Spanish either way.
  for (const char* code : {"", "xx", "ES", "es-AR", "en ", "español"}) {
    EXPECT_EQ(&strings_for_language(code), &LANGS().at("es")) << code;
  }
  // No per-key fallback: a table without the clean-up rows goes out without them.
  EXPECT_FALSE(strings_for_language("de").contains("cl_title"));
  // 167 is the size of a table without the seven clean-up rows, so none of them was merged in from
  // Spanish on the way out.
  EXPECT_EQ(strings_for_language("de").size(), 167u);
}

}  // namespace
}  // namespace tavlin
