// The two JSON text forms the system writes: the file form (2-space indent, non-ASCII
// as itself) for the configuration and backups, from a document or piece by piece
// (FileTextWriter), and the compact ASCII form (", " and ": " separators, every non-ASCII
// character as \uXXXX) for request bodies and query values. Key order is part of both
// formats, so records are ordered_json.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin {

using ordered_json = nlohmann::ordered_json;

// Indented by two spaces, non-ASCII written as itself, no trailing newline; invalid
// UTF-8 in a text is written as U+FFFD. Written through FileTextWriter.
std::string to_file_text(const ordered_json& value);

// The file form written piece by piece, for a writer that walks its own structures
// instead of building a document first (the configuration's save). Keys and values are
// given in order: begin_object, then key and value pairs, end_object.
class FileTextWriter {
 public:
  // `expected_bytes`: room made at once, so a large text is not copied as it grows.
  explicit FileTextWriter(std::size_t expected_bytes = 0) { out_.reserve(expected_bytes); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);
  void text(std::string_view s);
  void integer(std::int64_t v);
  void number(double v);  // shortest round-trip form, ".0" on whole values, null when not finite
  void truth(bool v);
  void texts(const std::vector<std::string>& items);  // a list of texts
  void value(const ordered_json& v);                  // any document value

  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void element();  // the separator and indent before a value or a key
  void quoted(std::string_view s);

  std::string out_;
  std::vector<std::size_t> counts_;  // the elements written so far in each open container
  bool after_key_ = false;
};

// One line: "{"a": 1, "b": [true, null]}", with every character outside printable
// ASCII escaped (\n, \t and such by their short forms, the rest as \uXXXX with
// surrogate pairs above U+FFFF).
std::string to_compact_ascii(const ordered_json& value);

// One line with no spaces ("{"a":1,"b":[true,null]}"), non-ASCII written as itself and
// invalid UTF-8 in a text as U+FFFD, as nlohmann writes it: the bridge's answers. A valid
// text is copied in runs between the characters to escape, so a large answer (an export's
// CSV) costs about one copy.
std::string to_compact_text(const ordered_json& value);

}  // namespace tavlin

namespace tavlin {

// The deepest nesting accepted from outside input; deeper text is refused before it
// is parsed, so no reader or writer recurses without bound.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// Parses outside JSON text. Throws nlohmann's parse_error on bad text (invalid UTF-8
// included) and on nesting deeper than `max_depth`.
ordered_json parse_json(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

}  // namespace tavlin
