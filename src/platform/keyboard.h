// Synthetic keyboard input into whatever window has the focus: single keys, modifier
// chords and any Unicode character. Failures throw std::runtime_error.
#pragma once

#include <string>

namespace tavlin {

enum class Key { enter, tab, ctrl, shift };

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool available() const = 0;
  // Press and release.
  virtual void key(Key k) = 0;
  // Press and release `k` while `modifier` is held (Shift+Enter).
  virtual void chord(Key modifier, Key k) = 0;
  // Press and release the character key `c` while `modifier` is held (Ctrl+A, Ctrl+V).
  virtual void combo(Key modifier, char32_t c) = 0;
  // Types one character of text, whatever the keyboard layout has for it.
  virtual void type(char32_t c) = 0;
  // False for a character this keyboard cannot deliver exactly to the focused program
  // (one outside the layout of a keyboard that sends only layout keys, say); the engine
  // pastes such characters instead of typing them.
  virtual bool can_type(char32_t /*c*/) const { return true; }
  // The text that the next calls will type, in order (line breaks and tabs included): a
  // keyboard may prepare its characters ahead. Only a hint; other input may follow.
  virtual void upcoming(const std::u32string& /*text*/) {}
};

}  // namespace tavlin
