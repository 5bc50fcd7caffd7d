/*
 * Turns a post's address or number into a small statistics record, and reads the dates, counts and
 * media lists found in syndication JSON. Control runs from finding the id, through deriving the
 * token from it, to one request whose answer goes to a separate reader that needs no network. The
 * JSON helpers treat an absent or wrongly typed member as empty, so gaps in an answer become null,
 * "?" or an empty string, while a count that cannot be read throws. UserError carries messages
 * meant for the user; other exceptions pass through. Nothing is kept between calls.
 */
#include "x/tweet_inspector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "base/errors.h"
#include "base/utf8.h"
#include "x/http.h"
#include "x/x_text.h"

namespace tavlin {

// A const at namespace scope has internal linkage by default; the extern declaration in the
// included header is what makes this symbol visible to other files.
const char* const BROWSER_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

namespace {

constexpr double TWEET_RESULT_TIMEOUT_S = 12.0;
// Counted in code points, not bytes, so an accented letter uses one of the 220.
constexpr std::size_t TEXT_CUT = 220;

// ASCII only and independent of the locale; unlike std::isdigit it is also defined for negative
// char values, which UTF-8 bytes can give.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_word(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// At `pos`: "/" word+ "/status/" digit+; the digits when it matches.
std::optional<std::string> status_path_at(std::string_view s, std::size_t pos) {
  // With this check i is at most s.size() from here on, so the substr calls below cannot throw
  // out_of_range.
  if (pos >= s.size() || s[pos] != '/') return std::nullopt;
  std::size_t i = pos + 1;
  const std::size_t word_start = i;
  while (i < s.size() && is_word(s[i])) ++i;
  if (i == word_start) return std::nullopt;
  constexpr std::string_view status = "/status/";
  if (s.substr(i, status.size()) != status) return std::nullopt;
  i += status.size();
  const std::size_t digits_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  // At least one digit is required, and the scan stops at the first other character:
  // "/user/status/123?s=20" gives "123".
  if (i == digits_start) return std::nullopt;
  return std::string(s.substr(digits_start, i - digits_start));
}

// Called once validation has failed; it decodes again only to find where. The position reported is
// a zero-based byte offset.
[[noreturn]] void throw_bad_utf8(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t at = i;
    const char32_t cp = utf8::next(body, i);
    // U+FFFD marks a malformed sequence here, but the text may also hold a genuine U+FFFD, which
    // is exactly the three bytes EF BF BD. Those are let through so that the error names the real
    // offender.
    if (cp == 0xFFFD && !(i - at == 3 && body.substr(at, 3) == "\xEF\xBF\xBD")) {
      static const char* hex = "0123456789abcdef";
      const auto b = static_cast<unsigned char>(body[at]);
      std::string text = "La respuesta no es UTF-8 válido: byte 0x";
      text += hex[b >> 4];
      text += hex[b & 0xF];
      text += " en la posición " + std::to_string(at);
      throw std::runtime_error(text);
    }
  }
  // Reached only if the scan finds no culprit; the throw is still needed, because returning from a
  // [[noreturn]] function is undefined behaviour.
  throw std::runtime_error("La respuesta no es UTF-8 válido");
}

// The exponent e of d = significand × 2^e with a 53-bit integer significand (V8's
// Double::Exponent); above 0 the double has no fraction and no exact last digits.
int binary_exponent(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  // The mask drops the sign bit. For example, 1.0 has a biased exponent of 1023 and gives -52,
  // while 2^53 has 1076 and gives 1, the first power of two above zero. A biased 0 means zero or a
  // subnormal, which share the fixed exponent -1074.
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  return biased == 0 ? -1074 : biased - 1075;
}

// Number.prototype.toString(radix) of JavaScript for a finite double: the shortest digits
// that read back as the same number (V8's algorithm, digit for digit).
std::string js_number_to_radix(double value, int radix) {
  static constexpr char chars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  const bool negative = value < 0;
  if (negative) value = -value;

  double integer = std::floor(value);
  double fraction = value - integer;
  // Half the gap to the next double: any digits within this distance of the value still read back
  // as the same number. The floor of the smallest subnormal keeps delta above zero when the
  // halving rounds to nothing, so the digit loop can end.
  double delta = 0.5 * (std::nextafter(value, std::numeric_limits<double>::infinity()) - value);
  delta = std::max(std::nextafter(0.0, 1.0), delta);
  std::string frac;
  // A whole number has fraction 0, which is below delta, so it gets neither point nor digits.
  if (fraction >= delta) {
    frac = ".";
    do {
      // Fraction and tolerance are scaled together, so delta stays comparable with what remains.
      // For 0.5 in base 36 the first step gives 18, the digit "i", and a remainder of 0 ends the
      // loop with "0.i".
      fraction *= radix;
      delta *= radix;
      const int digit = static_cast<int>(fraction);
      frac += chars[digit];
      fraction -= digit;
      // Rounds half to even: an exact half goes up only after an odd digit. The digit is raised
      // only if the next one up also lies within the tolerance; otherwise more digits are needed.
      if (fraction > 0.5 || (fraction == 0.5 && (digit & 1) != 0)) {
        if (fraction + delta > 1) {
          // Round up, carrying through digits already written.
          while (true) {
            // Only the "." is left, so every fraction digit was the highest one and has been
            // dropped; the carry goes into the integer part and the point disappears.
            if (frac.size() == 1) {
              frac.clear();
              integer += 1;
              break;
            }
            const char c = frac.back();
            const int d = c > '9' ? (c - 'a' + 10) : (c - '0');
            if (d + 1 < radix) {
              frac.back() = chars[d + 1];
              break;
            }
            frac.pop_back();
          }
          break;
        }
      }
    } while (fraction >= delta);
  }

  std::string int_digits;  // least significant first
  // While the quotient is too large to have exact low digits, a "0" is written in place of a digit
  // that would be noise. This also keeps the fmod loop below to integers that a double holds
  // exactly.
  while (binary_exponent(integer / radix) > 0) {
    integer /= radix;
    int_digits += '0';
  }
  // The body runs at least once, so a zero integer part still gives "0".
  do {
    const double remainder = std::fmod(integer, static_cast<double>(radix));
    int_digits += chars[static_cast<int>(remainder)];
    integer = (integer - remainder) / radix;
  } while (integer > 0);
  if (negative) int_digits += '-';
  std::reverse(int_digits.begin(), int_digits.end());
  return int_digits + frac;
}

// The result points into obj and is valid only while obj lives unchanged. A non-object gives null,
// so lookups can be chained without checking the type first.
const ordered_json* member(const ordered_json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string text_member(const ordered_json& obj, const char* key) {
  const ordered_json* v = member(obj, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

double number_or_zero(const ordered_json* v) {
  return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

// ok is only ever cleared, never set, so a caller can read several fields and test it once at the
// end. A 0 returned on failure means nothing until ok has been checked.
int parse_digits(std::string_view s, std::size_t min_len, std::size_t max_len, bool& ok) {
  // A field of the wrong length is refused before it is read: a long run of digits would
  // overflow the value.
  if (s.size() < min_len || s.size() > max_len) {
    ok = false;
    return 0;
  }
  int v = 0;
  for (char c : s) {
    if (!is_digit(c)) {
      ok = false;
      return 0;
    }
    v = v * 10 + (c - '0');
  }
  return v;
}

// Index of a day or month name: its three-letter abbreviation or full English name,
// in any case; -1 when unknown.
template <std::size_t N>
int name_index(std::string_view s, const std::array<const char*, N>& names) {
  // The table's names must be lower case and at least three letters long, since the input is
  // lowered and the abbreviation is cut from the full name.
  const std::string lower = utf8::to_lower(s);
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view full = names[i];
    if (lower == full || lower == full.substr(0, 3)) return static_cast<int>(i);
  }
  return -1;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
long long days_from_civil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last and lets one formula give the day
  // of the year. 1970-01-01 becomes year 1969 of that count: era 4, year 369 of the era, day 306,
  // and 4 × 146097 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to get the floor; yoe then
  // stays within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + doe - 719468;
}

bool is_leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

// Moves forward by whole code points, so the cut never splits a multi-byte character; a shorter
// text comes back entire.
std::string _cut_code_points(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < text.size(); ++count) utf8::next(text, i);
  return std::string(text.substr(0, i));
}

std::optional<std::string> _extract_tweet_id(const std::string& text, const Settings& settings) {
  const std::string_view s = text;
  const std::array<std::string_view, 2> domains = {settings.x_web_host, settings.x_former_web_host};
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    for (const std::string_view domain : domains) {
      // An empty domain setting would match at every position and accept a status path on any
      // site, so it is skipped.
      if (domain.empty() || s.substr(pos, domain.size()) != domain) continue;
      if (auto id = status_path_at(s, pos + domain.size())) return id;
    }
  }
  const std::string trimmed = utf8::trim(s);
  // all_of is true for an empty range, hence the separate check for empty text.
  if (!trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), is_digit)) return trimmed;
  return std::nullopt;
}

std::string _syndication_token(const std::string& id) {
  // Post ids can exceed 2^53, so strtod rounds them to the nearest double, as a JavaScript Number
  // does. Exact integer arithmetic here would change the last digits of the token.
  const double n = (std::strtod(id.c_str(), nullptr) / 1e15) * std::numbers::pi;
  const std::string digits = js_number_to_radix(n, 36);
  std::string token;
  for (char c : digits) {
    // For the id 1000000000000000000 the product is 3141.59…, in base 36 "2f9.lc…", and the token
    // starts "2f9lc".
    if (c != '0' && c != '.') token += c;
  }
  return token;
}

long long _to_count(const ordered_json& value) {
  // Just under 2^63 (about 9.223e18), so the cast to long long below is always defined.
  constexpr double max_exact = 9.2e18;
  switch (value.type()) {
    case ordered_json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case ordered_json::value_t::number_integer:
      return value.get<long long>();
    case ordered_json::value_t::number_unsigned: {
      const auto u = value.get<unsigned long long>();
      // A break out of the switch, here and below, leads to the throw at the end, so a value that
      // does not fit is refused rather than wrapped.
      if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) break;
      return static_cast<long long>(u);
    }
    case ordered_json::value_t::number_float: {
      const double d = value.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > max_exact) break;
      return static_cast<long long>(std::trunc(d));
    }
    case ordered_json::value_t::string: {
      const std::string t = utf8::trim(value.get_ref<const std::string&>());
      std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
      // Eighteen digits always fit in a long long, so strtoll cannot overflow. The first test
      // refuses an empty text or a lone sign, and "1,234" fails the digit test.
      if (i < t.size() && t.size() - i <= 18 &&
          std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(), is_digit)) {
        return std::strtoll(t.c_str(), nullptr, 10);
      }
      break;
    }
    default:
      break;
  }
  throw std::invalid_argument("Conteo no numérico: " + value.dump());
}

ordered_json fetch_tweet_stats(const HttpClient& http, const Settings& settings, Clock& clock,
                               const std::string& url_or_id) {
  const auto id = _extract_tweet_id(url_or_id, settings);
  if (!id) {
    throw UserError("URL o ID inválido  (ej: https://" + settings.x_web_host +
                    "/user/status/123…  o  solo el ID numérico)");
  }
  const std::string origin = url_join(settings.x_platform_origin, "");
  HttpRequest request;
  request.url = url_join(settings.x_syndication_cdn_url, "/tweet-result") + "?id=" + *id +
                "&lang=en&token=" + _syndication_token(*id);
  request.headers = {{"User-Agent", BROWSER_USER_AGENT},
                     {"Accept", "*/*"},
                     {"Referer", origin + "/"},
                     {"Origin", origin}};

  std::string body;
  try {
    // Only the request is inside the try block: errors from reading the body are raised after it
    // and keep their own type and text.
    body = _http_get(http, request, TWEET_RESULT_TIMEOUT_S, clock);
  } catch (const HttpStatusError& e) {
    if (e.status() == 404) {
      throw UserError(
          "Tweet no encontrado — fue borrado, es de una cuenta privada/suspendida, o el ID es "
          "incorrecto");
    }
    throw UserError("Error HTTP " + std::to_string(e.status()) +
                    " — X puede haber bloqueado la consulta");
  } catch (const TransportError& e) {
    // A failure after the request was sent is rethrown unchanged; only one before that is reported
    // to the user as having no connection.
    if (e.sent()) throw;
    throw UserError(std::string("Sin conexión o timeout: ") + e.what());
  }
  return _tweet_stats_from_body(*id, body);
}

ordered_json _tweet_stats_from_body(const std::string& id, const std::string& body) {
  // Checked before parsing so that bad bytes are reported with their value and position.
  if (!utf8::is_valid(body)) throw_bad_utf8(body);
  const ordered_json t = parse_json(body);
  if (!t.is_object() || text_member(t, "__typename") == "TweetTombstone") {
    throw UserError(
        "Tweet no disponible — fue borrado o pertenece a una cuenta privada/suspendida");
  }
  const ordered_json* user_member = member(t, "user");
  // A missing or malformed user becomes an empty object, so both author fields fall back to "?"
  // instead of failing.
  const ordered_json user =
      user_member != nullptr && user_member->is_object() ? *user_member : ordered_json::object();

  std::string text = text_member(t, "text");
  if (text.empty()) text = text_member(t, "full_text");

  // An absent or null count stays null, which keeps "unknown" apart from a real 0. A present value
  // of another unreadable kind throws from _to_count.
  auto count_or_null = [&t](const char* key) -> ordered_json {
    const ordered_json* v = member(t, key);
    if (v == nullptr || v->is_null()) return nullptr;
    return _to_count(*v);
  };
  auto user_field = [&user](const char* key) -> ordered_json {
    const ordered_json* v = member(user, key);
    return v != nullptr ? *v : ordered_json("?");
  };
  const ordered_json* created = member(t, "created_at");

  ordered_json record = ordered_json::object();
  // The id is the caller's, not one read from the answer.
  record["id"] = id;
  record["text"] = _cut_code_points(text, TEXT_CUT);
  record["author"] = user_field("name");
  record["screen_name"] = user_field("screen_name");
  record["created_at"] = created != nullptr ? *created : ordered_json(nullptr);
  record["like_count"] = count_or_null("favorite_count");
  record["reply_count"] = count_or_null("conversation_count");
  return record;
}

ordered_json _extract_media(const ordered_json& post) {
  ordered_json out = ordered_json::array();
  const ordered_json* media = member(post, "mediaDetails");
  // An empty mediaDetails counts as absent, so the older-style list is still consulted.
  if (media == nullptr || !media->is_array() || media->empty()) {
    const ordered_json* ext = member(post, "extended_entities");
    media = ext != nullptr ? member(*ext, "media") : nullptr;
  }
  if (media == nullptr || !media->is_array()) return out;

  for (const ordered_json& m : *media) {
    if (!m.is_object()) continue;
    const std::string type = text_member(m, "type");
    const std::string poster = text_member(m, "media_url_https");
    const ordered_json poster_value = poster.empty() ? ordered_json(nullptr) : ordered_json(poster);
    if (type == "photo") {
      if (poster.empty()) continue;
      out.push_back({{"kind", "photo"}, {"url", poster}, {"poster", poster}});
    } else if (type == "video" || type == "animated_gif") {
      const ordered_json* info = member(m, "video_info");
      const ordered_json* variants = info != nullptr ? member(*info, "variants") : nullptr;
      // Points into the post, which outlives the loop; no variant is copied.
      const ordered_json* best = nullptr;
      double best_rate = 0;
      if (variants != nullptr && variants->is_array()) {
        for (const ordered_json& v : *variants) {
          if (text_member(v, "content_type") != "video/mp4") continue;
          // A missing bitrate counts as 0, so such a variant can still win when it is the only
          // MP4. With 256000, 832000 and 832000 the third is taken.
          const double rate = number_or_zero(member(v, "bitrate"));
          // Highest bitrate; among equal ones the one listed last.
          if (best == nullptr || rate >= best_rate) {
            best = &v;
            best_rate = rate;
          }
        }
      }
      // The still image stands in only when there is no MP4 variant, and the item keeps its
      // "video" or "gif" kind.
      const std::string url = best != nullptr ? text_member(*best, "url") : poster;
      if (url.empty()) continue;
      out.push_back({{"kind", type == "animated_gif" ? "gif" : "video"},
                     {"url", url},
                     {"poster", poster_value}});
    }
  }
  return out;
}

double _parse_twitter_date(std::string_view text) {
  static constexpr std::array<const char*, 7> days = {"monday", "tuesday",  "wednesday", "thursday",
                                                      "friday", "saturday", "sunday"};
  static constexpr std::array<const char*, 12> months = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  std::array<std::string_view, 6> parts;
  std::size_t start = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::size_t sp = text.find(' ', start);
    // A space must follow each of the first five parts and none may follow the sixth, so exactly
    // six parts are accepted. Doubled spaces give an empty part, which a later check refuses.
    if ((sp == std::string_view::npos) != (k + 1 == parts.size())) return 0.0;
    parts[k] = text.substr(start, sp == std::string_view::npos ? text.size() - start : sp - start);
    start = sp + 1;
  }
  // The weekday must be a known name but is not compared with the date.
  if (name_index(parts[0], days) < 0) return 0.0;
  // An unknown month gives -1 + 1 = 0, which the next line refuses; past it, month is 1 to 12 and
  // safe as an index.
  const int month = name_index(parts[1], months) + 1;
  if (month == 0) return 0.0;

  bool ok = true;
  const int day = parse_digits(parts[2], 1, 2, ok);
  const std::string_view clock_part = parts[3];
  const std::size_t c1 = clock_part.find(':');
  // A missing first colon carries npos into c2, so one test covers both. A third colon lands in
  // the seconds text and fails the digit check.
  const std::size_t c2 = c1 == std::string_view::npos ? c1 : clock_part.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return 0.0;
  const int hour = parse_digits(clock_part.substr(0, c1), 1, 2, ok);
  const int minute = parse_digits(clock_part.substr(c1 + 1, c2 - c1 - 1), 1, 2, ok);
  const int second = parse_digits(clock_part.substr(c2 + 1), 1, 2, ok);
  const std::string_view zone = parts[4];
  if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return 0.0;
  const int zh = parse_digits(zone.substr(1, 2), 2, 2, ok);
  const int zm = parse_digits(zone.substr(3, 2), 2, 2, ok);
  const int year = parse_digits(parts[5], 4, 4, ok);
  if (!ok) return 0.0;

  static constexpr std::array<int, 12> month_days = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  // February 2024 gives 28 + 1 = 29, so the 29th is accepted in that year and refused in 2023.
  const int days_in_month =
      month_days[static_cast<std::size_t>(month - 1)] + (month == 2 && is_leap(year) ? 1 : 0);
  if (year < 1 || day < 1 || day > days_in_month || hour > 23 || minute > 59 || second > 59 ||
      zh > 23 || zm > 59) {
    return 0.0;
  }
  // The offset is how far local time runs ahead of UTC, so it is subtracted: 12:00 at +0200 is
  // 7200 seconds less, 10:00 UTC.
  const long long offset = (zone[0] == '-' ? -1 : 1) * (zh * 3600LL + zm * 60LL);
  const long long local =
      days_from_civil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second;
  return static_cast<double>(local - offset);
}

std::string relative_age(double epoch, double now) {
  // 0.0 is what the date parser returns on failure, so an unreadable date shows as a dash.
  if (epoch == 0.0 || std::isnan(epoch)) return "—";
  // A date ahead of now is clamped and shows as "0s".
  const double delta = std::max(0.0, now - epoch);
  // Units are cut, not rounded: 90 seconds is "1m" and 700000 seconds is "1sem".
  auto whole = [delta](double unit) {
    return std::to_string(static_cast<long long>(delta / unit));
  };
  if (delta < 60) return whole(1) + "s";
  if (delta < 3600) return whole(60) + "m";
  if (delta < 86400) return whole(3600) + "h";
  if (delta < 604800) return whole(86400) + "d";
  return whole(604800) + "sem";
}

double epoch_now(Clock& clock) {
  return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}

}  // namespace tavlin
