#include "config/record_text.h"

#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace tavlin {
namespace {

// Far below parse_json's bound, so a text split here is never one it refuses.
constexpr int MAX_VALUE_DEPTH = 64;

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the text front to back; every method answers false where the text leaves the
// plain shape, after which the split is abandoned.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  bool at_end() {
    ws();
    return i_ == t_.size();
  }

  // An object, `member(key)` reading each value.
  template <class Member>
  bool object(std::string& key, Member&& member) {
    ws();
    if (!eat('{')) return false;
    ws();
    if (eat('}')) return true;
    while (true) {
      ws();
      if (!string(key)) return false;
      ws();
      if (!eat(':')) return false;
      ws();
      if (!member(key)) return false;
      ws();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  // A list, `item()` reading each entry.
  template <class Item>
  bool list(Item&& item) {
    if (!eat('[')) return false;
    ws();
    if (eat(']')) return true;
    while (true) {
      ws();
      if (!item()) return false;
      ws();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  // A list of texts only.
  bool texts(std::vector<std::string>& out) {
    return list([&] { return string(out.emplace_back()); });
  }

  // The profiles: objects only, each with its "links" at most once.
  bool profiles(std::vector<ProfileText>& out) {
    std::string key;
    return list([&] {
      ProfileText& p = out.emplace_back();
      bool links = false;
      return object(key, [&](const std::string& k) {
        if (k == "links") return !std::exchange(links, true) && texts(p.links);
        return value(p.rest[k]);
      });
    });
  }

  // Any other value, parsed by nlohmann from its span; a repeated key's last value wins,
  // as in nlohmann's document.
  bool value(ordered_json& out) {
    const std::size_t start = i_;
    if (!skip_value()) return false;
    out = ordered_json::parse(t_.data() + start, t_.data() + i_, nullptr, false);
    return !out.is_discarded();
  }

  // A text, decoded as nlohmann's lexer decodes one: the escapes of JSON (a surrogate
  // only as half of a pair), no raw control character, well-formed UTF-8 only.
  bool string(std::string& out) {
    if (!eat('"')) return false;
    out.clear();
    std::size_t run = i_;
    while (true) {
      while (i_ < t_.size()) {
        const auto b = static_cast<unsigned char>(t_[i_]);
        if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
        ++i_;
      }
      if (i_ == t_.size()) return false;
      const auto b = static_cast<unsigned char>(t_[i_]);
      if (b == '"') {
        out.append(t_.data() + run, i_ - run);
        ++i_;
        return true;
      }
      if (b < 0x20) return false;
      if (b >= 0x80) {
        const std::size_t at = i_;
        utf8::next(t_, i_);  // one byte past an invalid sequence, two or more past a valid one
        if (i_ == at + 1) return false;
        continue;
      }
      out.append(t_.data() + run, i_ - run);
      if (!escape(out)) return false;
      run = i_;
    }
  }

 private:
  void ws() {
    while (i_ < t_.size() && is_ws(t_[i_])) ++i_;
  }

  bool eat(char c) {
    if (i_ >= t_.size() || t_[i_] != c) return false;
    ++i_;
    return true;
  }

  bool hex4(char32_t& cp) {
    if (t_.size() - i_ < 4) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(t_[i_++]);
      if (d < 0) return false;
      cp = cp * 16 + static_cast<char32_t>(d);
    }
    return true;
  }

  // At the backslash.
  bool escape(std::string& out) {
    ++i_;
    if (i_ == t_.size()) return false;
    switch (t_[i_++]) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        char32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          char32_t low = 0;
          if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(out, cp);
        return true;
      }
      default:
        return false;
    }
  }

  // Moves past one value without reading it: a text to its closing quote, a list or an
  // object to its closing bracket, a number or a literal to the next delimiter. Whether
  // the span is a value is nlohmann's to say.
  bool skip_value() {
    if (i_ == t_.size()) return false;
    const char c = t_[i_];
    if (c == '"') return skip_string();
    if (c == '{' || c == '[') {
      int depth = 0;
      while (i_ < t_.size()) {
        const char d = t_[i_];
        if (d == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++i_;
        if (d == '{' || d == '[') {
          if (++depth > MAX_VALUE_DEPTH) return false;
        } else if (d == '}' || d == ']') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    // Only what a number or a literal starts with: a span must not begin with the
    // byte-order mark nlohmann skips at the start of a text.
    if (!(c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n')) return false;
    while (i_ < t_.size()) {
      const char d = t_[i_];
      if (d == ',' || d == '}' || d == ']' || is_ws(d)) break;
      ++i_;
    }
    return true;
  }

  bool skip_string() {
    ++i_;
    while (i_ < t_.size()) {
      const char d = t_[i_];
      if (d == '\\') {
        i_ += 2;
      } else {
        ++i_;
        if (d == '"') return true;
      }
    }
    return false;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<RecordText> split_record_text(std::string_view text) {
  Scanner s(text);
  RecordText r;
  bool profiles = false;
  bool templates = false;
  bool names = false;
  bool groups = false;
  std::string key;
  const bool plain = s.object(key, [&](const std::string& k) {
    if (k == "profiles") return !std::exchange(profiles, true) && s.profiles(r.profiles);
    if (k == "templates") return !std::exchange(templates, true) && s.texts(r.templates);
    if (k == "template_names") return !std::exchange(names, true) && s.texts(r.template_names);
    if (k == "template_groups") return !std::exchange(groups, true) && s.texts(r.template_groups);
    return s.value(r.rest[k]);
  });
  // Without "templates" the library is migrated from the profiles' records.
  if (!plain || !s.at_end() || !templates) return std::nullopt;
  return r;
}

}  // namespace tavlin
