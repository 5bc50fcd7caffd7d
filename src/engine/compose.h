// Message composition: the paced pauses, link clean-up and removal, post ids, spintax and
// placeholders, the X length rule, the template checks and the trigger labels. Stateless
// free functions, called by the send sequence on every send and by the bridge's preview and
// profile editor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "platform/clock.h"

namespace tavlin {

// Every text these functions return is valid UTF-8: an invalid byte of an input text comes
// out as U+FFFD (valid input passes byte for byte). Randomness comes from the caller's
// generator, time from the caller's clock.

// The emoji drawn by {EMOJI} when the caller's pool is missing or empty.
inline constexpr std::array<std::string_view, 16> EMOJI_POOL = {
    "🔥", "🚀", "💪", "✨", "🙌", "💯", "⚡", "🎯", "👏", "😎", "🤝", "📈", "🏆", "💥", "✅", "👀"};

// The weight of one web address in the X length rule.
inline constexpr std::size_t _TCO_LEN = 23;

// Trigger ids and the labels shown for them, in display order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> HOTKEY_LABELS = {{
    {"right_click", "Clic derecho"},
    {"button_side1", "Botón lateral 1"},
    {"button_side2", "Botón lateral 2"},
    {"f1", "F1"},
    {"f2", "F2"},
    {"f3", "F3"},
    {"f4", "F4"},
    {"f5", "F5"},
    {"f6", "F6"},
    {"f7", "F7"},
    {"f8", "F8"},
    {"f9", "F9"},
    {"f10", "F10"},
    {"f11", "F11"},
    {"f12", "F12"},
    {"insert", "Insert"},
    {"pause", "Pause"},
    {"num_lock", "Bloq Num"},
    {"scroll_lock", "Bloq Despl"},
}};

inline constexpr std::array<std::string_view, HOTKEY_LABELS.size()> HOTKEY_OPTIONS = [] {
  std::array<std::string_view, HOTKEY_LABELS.size()> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = HOTKEY_LABELS[i].first;
  return ids;
}();

// Sleeps a pause drawn uniformly from [min_ms, max_ms] and returns it in milliseconds.
// No pause (0.0 returned at once) when max_ms <= 0, min_ms > max_ms, a bound is negative
// or not a finite number: a negative pause is never slept.
double random_delay(Clock& clock, std::mt19937_64& rng, double min_ms, double max_ms);

// Sleeps `ms` milliseconds when ms > 0.
void fixed_delay(Clock& clock, double ms);

// The link without surrounding white space, query ("?..."), fragment ("#...") and trailing
// slashes: a query or fragment breaks the card X shows for a post address. Missing -> "".
std::string clean_link(std::optional<std::string_view> u);

// The text without the last occurrence of `link` and one white-space character beside it
// (the following one first); nullopt when the link is not in the text.
std::optional<std::string> remove_link(const std::string& text, const std::string& link);

// The post id of the first post address in a link (either X web host, "/", a handle of
// letters, digits and "_", "/status/", the digits), or "".
std::string tweet_id_of(const Settings& settings, const std::string& link);

// Resolves spintax groups ("{", text without braces holding at least one "|", "}"): up to
// `max_iterations` times the first group from the start is replaced by one of its options,
// drawn uniformly (an option may be empty). Innermost groups therefore go first; groups left
// when the limit is reached stay as typed.
std::string resolve_spintax(std::mt19937_64& rng, std::string_view text, int max_iterations = 20);

// The final message: the local date and time read once, spintax resolved (limit 20), then
// every placeholder ("{" ASCII letters "}", the word compared in upper case) replaced in one
// left-to-right pass; replacement texts are not scanned again.
//   LINK -> link; RT -> counter; EMOJI -> a pool entry (each occurrence draws again;
//   the pool is EMOJI_POOL when emoji_pool is empty);
//   DATA DATE DATUM FECHA -> "dd/mm/yyyy"; ORA HORA TIME ZEIT HEURE -> "HH:MM";
//   RANDOM ZUFALL CASUALE ALEATOIRE ALEATORIO -> 1..9999, each occurrence draws again;
//   any other word stays as typed, braces included.
std::string resolve_placeholders(Clock& clock, std::mt19937_64& rng, std::string_view text,
                                 std::string_view link = {}, std::int64_t counter = 0,
                                 std::span<const std::string> emoji_pool = {});

// The placeholder-shaped words of `text` ("{" ASCII letters "}") that name no placeholder of
// resolve_placeholders, as typed with their braces, each once in order of first appearance:
// a send would leave them in the message as they stand.
std::vector<std::string> unknown_placeholders(std::string_view text);

// The length of a text as X counts it. This is the one statement of the rule; the page's
// character counter is a copy of it, and tests/data/tco_len_cases.json holds the cases both
// must agree on.
//
// Web addresses are found left to right without overlap; each counts _TCO_LEN (23). Every
// other code point counts 1, or 2 above U+FFFF (UTF-16 code units). An invalid UTF-8 byte
// counts 1. A web address is, at the first position where one of these starts:
//   1. "http://" or "https://" followed by one or more non-space code points;
//   2. a bare address: "www.", or the X web host followed by "/", or the former X web host
//      followed by "/" (both from `settings`), not preceded by a code point of general
//      category L (letter) or N (number), "_" or "."; then any run of non-space code points.
// Either way the address runs up to the next white space or the end. Letter case is ignored
// for ASCII letters only ("HTTPS://", "WWW.", "X.COM/" match; no other case folding).
// White space is Unicode white space as Python's str.isspace() knows it (utf8::is_space:
// U+0009-000D, U+001C-0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F,
// U+205F, U+3000; not U+FEFF or U+200B). An empty host name never matches.
std::size_t tco_len(const Settings& settings, std::string_view text);

// The template's problems, each message once, in the order found: a surplus "}", an
// unclosed "{", an empty brace pair, an empty option of a group. Empty for a sound template.
std::vector<std::string> spintax_issues(std::string_view text);

// The longest message the template can produce: resolve_spintax's loop taking, instead of
// a random option, the one with the largest tco_len (the first among equals).
std::string resolve_spintax_longest(const Settings& settings, std::string_view text,
                                    int max_iterations = 50);

// The label of a trigger id, or the id in upper case when it has none.
std::string format_hotkey_label(std::string_view key_id);

}  // namespace tavlin
