// The interface texts in six languages. The bridge sends the configured language's table to
// the page as the `strings` of its bootstrap record, and LANG_NAMES to the language chooser.
#pragma once

#include <string_view>

#include "base/json_text.h"

namespace tavlin {

// Language code -> table (text key -> display text), in the order "es", "en", "pt", "fr",
// "de", "it". Every table lists its keys in one common order; "es" and "en" hold all 174 keys,
// the other four lack the seven account clean-up keys (cl_*). Texts are sent as written:
// placeholders such as {name} and {EMOJI} are filled in by the page or the engine.
const ordered_json& LANGS();

// Language code -> the language's own name, in the order of LANGS.
const ordered_json& LANG_NAMES();

// The table of `language`, or the Spanish table when that code has none. No per-key
// fallback: a table that lacks a key is sent without it.
const ordered_json& strings_for_language(std::string_view language);

}  // namespace tavlin
