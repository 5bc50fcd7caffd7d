#include "base/json_text.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

namespace tavlin {
namespace {

void append_hex4(std::string& out, unsigned v) {
  static const char* digits = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
}

void write_ascii_string(std::string& out, const std::string& s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = utf8::next(s, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      append_hex4(out, static_cast<unsigned>(cp));
    } else {
      const char32_t v = cp - 0x10000;
      append_hex4(out, static_cast<unsigned>(0xD800 + (v >> 10)));
      append_hex4(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
    }
  }
  out += '"';
}

void write_compact(std::string& out, const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ", ";
        first = false;
        write_ascii_string(out, key);
        out += ": ";
        write_compact(out, item);
      }
      out += '}';
      return;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        write_compact(out, item);
      }
      out += ']';
      return;
    }
    case ordered_json::value_t::string:
      write_ascii_string(out, v.get_ref<const std::string&>());
      return;
    default:
      // Numbers, booleans and null: nlohmann writes them as Python does (shortest
      // round-trip floats with ".0" on whole values).
      out += v.dump();
      return;
  }
}

// A valid UTF-8 text as nlohmann writes it without ensure_ascii: the short escapes, the
// other control characters as \u00XX, everything else as itself.
void write_valid_string(std::string& out, std::string_view s) {
  if (s.size() > 4096) out.reserve(out.size() + s.size() + s.size() / 8);
  out += '"';
  std::size_t run = 0;  // the start of the bytes not yet written
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  // Whether a word of eight bytes holds one below 0x20, a quote or a backslash.
  const auto needs_escape = [](std::uint64_t w) {
    const std::uint64_t quote = w ^ (ONES * '"');
    const std::uint64_t backslash = w ^ (ONES * '\\');
    return (((w - ONES * 0x20) & ~w) | ((quote - ONES) & ~quote) |
            ((backslash - ONES) & ~backslash)) &
           HIGHS;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Eight bytes at a time while none needs escaping.
    while (i + 8 <= s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, 8);
      if (needs_escape(w) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        append_hex4(out, c);
        break;
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void write_compact_text(std::string& out, const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        write_compact_text(out, ordered_json(key));
        out += ':';
        write_compact_text(out, item);
      }
      out += '}';
      return;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        write_compact_text(out, item);
      }
      out += ']';
      return;
    }
    case ordered_json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      if (utf8::is_valid(s)) {
        write_valid_string(out, s);
        return;
      }
      break;  // nlohmann's replacement of invalid sequences
    }
    default:
      break;
  }
  out += v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::string to_file_text(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string to_compact_ascii(const ordered_json& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

std::string to_compact_text(const ordered_json& value) {
  std::string out;
  write_compact_text(out, value);
  return out;
}

}  // namespace tavlin

namespace tavlin {

ordered_json parse_json(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        throw ordered_json::parse_error::create(
            101, i + 1, "anidamiento de más de " + std::to_string(max_depth) + " niveles", nullptr);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return ordered_json::parse(text.begin(), text.end());
}

}  // namespace tavlin
