// The system clipboard's Unicode text. Never throws: failures answer false or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavlin {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool available() const = 0;
  // True when `text` is the clipboard's content from now on: for whatever asks for it
  // after read() has answered it, or once the system has taken the request (a program
  // pasting at our keys, pressed after it, gets it).
  virtual bool write(const std::string& text) = 0;
  // The clipboard's text, or nothing when it cannot be read.
  virtual std::optional<std::string> read() = 0;
  // How many times another program has taken our text so far (a paste); 0 when the
  // clipboard cannot tell.
  virtual std::uint64_t taken() const { return 0; }
  // Waits, at most `seconds`, until taken() has passed `count`: a paste asked for since has
  // been answered, so keys pressed afterwards reach the program after the pasted text.
  // Returns at once where the clipboard cannot tell.
  virtual void wait_taken_after(std::uint64_t /*count*/, double /*seconds*/) {}
};

}  // namespace tavlin
