#include "base/json_text.h"

#include <charconv>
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

// Writes objects and arrays with the separators given, their keys and texts through
// `string` and every other value through `scalar`.
template <typename String, typename Scalar>
void write_tree(std::string& out, const ordered_json& v, std::string_view item_sep,
                std::string_view key_sep, const String& string, const Scalar& scalar) {
  switch (v.type()) {
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += item_sep;
        first = false;
        string(out, key);
        out += key_sep;
        write_tree(out, item, item_sep, key_sep, string, scalar);
      }
      out += '}';
      return;
    }
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += item_sep;
        first = false;
        write_tree(out, item, item_sep, key_sep, string, scalar);
      }
      out += ']';
      return;
    }
    case ordered_json::value_t::string:
      string(out, v.get_ref<const std::string&>());
      return;
    default:
      scalar(out, v);
      return;
  }
}

void write_compact(std::string& out, const ordered_json& v) {
  // Numbers, booleans and null: nlohmann writes them as Python does (shortest round-trip
  // floats with ".0" on whole values).
  write_tree(out, v, ", ", ": ", write_ascii_string,
             [](std::string& o, const ordered_json& x) { o += x.dump(); });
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
  // nlohmann's own form for what the fast path does not take: invalid UTF-8 (its
  // replacement of the bad sequences) and the scalars.
  const auto nlohmann = [](std::string& o, const ordered_json& x) {
    o += x.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  };
  write_tree(
      out, v, ",", ":",
      [&](std::string& o, const std::string& s) {
        if (utf8::is_valid(s)) {
          write_valid_string(o, s);
        } else {
          nlohmann(o, ordered_json(s));
        }
      },
      nlohmann);
}

}  // namespace

std::string to_file_text(const ordered_json& value) {
  FileTextWriter w;
  w.value(value);
  return w.take();
}

// ---- FileTextWriter ------------------------------------------------------------------

void FileTextWriter::element() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_ += ',';
  out_ += '\n';
  out_.append(2 * counts_.size(), ' ');
}

void FileTextWriter::open(char bracket) {
  element();
  out_ += bracket;
  counts_.push_back(0);
}

void FileTextWriter::close(char bracket) {
  const std::size_t n = counts_.back();
  counts_.pop_back();
  if (n > 0) {
    out_ += '\n';
    out_.append(2 * counts_.size(), ' ');
  }
  out_ += bracket;
}

void FileTextWriter::key(std::string_view k) {
  element();
  quoted(k);
  out_ += ": ";
  after_key_ = true;
}

void FileTextWriter::text(std::string_view s) {
  element();
  quoted(s);
}

void FileTextWriter::integer(std::int64_t v) {
  element();
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void FileTextWriter::number(double v) {
  element();
  // nlohmann's own float form (the shortest text that reads back, Python's layout).
  out_ += ordered_json(v).dump();
}

void FileTextWriter::truth(bool v) {
  element();
  out_ += v ? "true" : "false";
}

void FileTextWriter::texts(const std::vector<std::string>& items) {
  begin_array();
  for (const auto& s : items) text(s);
  end_array();
}

void FileTextWriter::value(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::object:
      begin_object();
      for (const auto& [k, item] : v.items()) {
        key(k);
        value(item);
      }
      end_object();
      return;
    case ordered_json::value_t::array:
      begin_array();
      for (const auto& item : v) value(item);
      end_array();
      return;
    case ordered_json::value_t::string:
      text(v.get_ref<const std::string&>());
      return;
    case ordered_json::value_t::boolean:
      truth(v.get<bool>());
      return;
    case ordered_json::value_t::number_integer:
      integer(v.get<std::int64_t>());
      return;
    case ordered_json::value_t::number_float:
      number(v.get<double>());
      return;
    default:
      // null, unsigned numbers (and the binary and discarded values no text holds).
      element();
      out_ += v.dump();
      return;
  }
}

// A text between quotes as the file form writes it: the two-character escapes of ", \,
// \b, \f, \n, \r and \t, other control characters as \u00xx, everything else as itself.
// A text that is not valid UTF-8 is left to nlohmann, whose replacement of the invalid
// bytes the file form has always had.
void FileTextWriter::quoted(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  const std::size_t start = out_.size();
  out_ += '"';
  std::size_t run = 0;  // the start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      const std::size_t at = i;
      utf8::next(s,
                 i);  // moves by one byte past an invalid sequence, by two or more past a valid one
      if (i == at + 1) {
        out_.resize(start);
        out_ += ordered_json(std::string(s))
                    .dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        return;
      }
      continue;
    }
    if (b >= 0x20 && b != '"' && b != '\\') {
      ++i;
      continue;
    }
    out_.append(s.data() + run, i - run);
    switch (b) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        out_ += "\\u00";
        out_ += digits[b >> 4];
        out_ += digits[b & 0xF];
        break;
    }
    run = ++i;
  }
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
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
