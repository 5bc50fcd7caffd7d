/*
 * Converts loosely typed JSON values into the truths, integers, numbers and texts of the
 * configuration. The integer and number conversions switch on the stored type, and what they
 * cannot read falls out of the switch into refuse, which throws ConfigError with the key and a
 * shortened copy of the value. Truths and texts have a result for every type and refuse nothing.
 * Range limits are left to the callers.
 */
#include "config/json_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/errors.h"
#include "base/saturate.h"

namespace tavlin {
namespace {

using value_t = ordered_json::value_t;

// The replace handler keeps dump from throwing on invalid UTF-8, which would hide the real error.
// With a three-byte character at bytes 79 to 81, the cut moves from 80 back to 79 and drops it
// whole.
std::string quoted(const ordered_json& v) {
  std::string s = v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (s.size() > 80) {
    // Cut before a character, never through one: the message travels in JSON answers.
    std::size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut) + "…";
  }
  return s;
}

// ASCII white space only, as a number's text may carry around it.
std::string_view trim_ascii(std::string_view s) {
  // The range from tab to carriage return also covers line feed, vertical tab and form feed,
  // independent of the locale.
  const auto is_ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// Removes one leading sign; true when it was a minus.
bool take_sign(std::string_view& s) {
  if (s.empty() || (s.front() != '+' && s.front() != '-')) return false;
  const bool negative = s.front() == '-';
  s.remove_prefix(1);
  return negative;
}

}  // namespace

// Never returns, which is why to_integer and to_number can end with a call to it and no return
// statement.
void refuse(const std::string& key, const std::string& expected, const ordered_json& v) {
  throw ConfigError("campo \"" + key + "\": se esperaba " + expected + ", no " + quoted(v));
}

ordered_json texts_json(const std::vector<std::string>& items) {
  ordered_json a = ordered_json::array();
  auto& arr = a.get_ref<ordered_json::array_t&>();
  arr.reserve(items.size());
  for (const auto& s : items) arr.emplace_back(s);
  return a;
}

// Emptiness decides for texts, lists and objects, so the texts "0" and "false" both count as true.
bool to_truth(const ordered_json& v) {
  switch (v.type()) {
    case value_t::null:
      return false;
    case value_t::boolean:
      return v.get<bool>();
    case value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case value_t::number_float:
      return v.get<double>() != 0.0;
    case value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case value_t::array:
    case value_t::object:
      return !v.empty();
    default:
      return true;
  }
}

std::int64_t to_integer(const ordered_json& v, const std::string& key) {
  switch (v.type()) {
    case value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case value_t::number_integer:
      return v.get<std::int64_t>();
    case value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      // Compared while still unsigned: casting first could turn a huge value negative.
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    case value_t::number_float:
      return saturate(v.get<double>());
    case value_t::string: {
      std::string_view s = trim_ascii(v.get_ref<const std::string&>());
      const bool negative = take_sign(s);
      if (s.empty() || s.front() == '+' || s.front() == '-') break;
      std::uint64_t magnitude = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
      // Rejects leftovers such as the "abc" of "12abc" or the ".0" of "7.0". It precedes the
      // overflow test because from_chars consumes all the digits even when they overflow, so pure
      // digits saturate while digits with a tail are refused.
      if (end != s.data() + s.size()) break;
      constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      // The lowest int64 also passes here: its magnitude is one above max, and the minus sign
      // returns exactly that minimum.
      if (ec == std::errc::result_out_of_range || magnitude > max) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
      }
      if (ec != std::errc()) break;
      const auto value = static_cast<std::int64_t>(magnitude);
      return negative ? -value : value;
    }
    default:
      break;
  }
  refuse(key, "un número entero", v);
}

double to_number(const ordered_json& v, const std::string& key) {
  switch (v.type()) {
    case value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case value_t::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    case value_t::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case value_t::number_float:
      return v.get<double>();
    case value_t::string: {
      std::string_view s = trim_ascii(v.get_ref<const std::string&>());
      const bool negative = take_sign(s);
      // Digits, a point and an exponent only: no "inf", "nan" or hexadecimal forms.
      if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) {
        break;
      }
      double d = 0;
      const auto [end, ec] =
          std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
      // Unlike an integer text, one too large for a double, such as "1e999", is refused and not
      // saturated.
      if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) break;
      return negative ? -d : d;
    }
    default:
      break;
  }
  refuse(key, "un número", v);
}

// A string comes back without quotes and null as empty; anything else becomes compact JSON, so
// true gives "true" and a list gives "[1,2]".
std::string to_text(const ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return std::string();
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace tavlin
