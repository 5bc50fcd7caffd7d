// The system clipboard's Unicode text. Never throws: failures answer false or nothing.
#pragma once

#include <optional>
#include <string>

namespace tavlin {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool available() const = 0;
  // True when `text` is now the clipboard's content.
  virtual bool write(const std::string& text) = 0;
  // The clipboard's text, or nothing when it cannot be read.
  virtual std::optional<std::string> read() = 0;
};

}  // namespace tavlin
