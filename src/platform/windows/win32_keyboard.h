// Synthetic keyboard input on Windows through SendInput: named keys and chords as virtual
// keys, a character of a chord through the layout's key for it (Ctrl+A, Ctrl+V), and any
// character of text as KEYEVENTF_UNICODE (two UTF-16 units past U+FFFF). Every event
// carries INJECTION_TAG, so our own hooks skip it.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/keyboard.h"

namespace tavlin::win32 {

// The events of one character typed as Unicode: press and release of each UTF-16 unit;
// a line feed or carriage return is the Enter key and a tab the Tab key; nothing for any
// other control character.
std::vector<INPUT> unicode_stroke(char32_t c);

class Win32Keyboard final : public Keyboard {
 public:
  bool available() const override { return true; }
  void key(Key k) override;
  void chord(Key modifier, Key k) override;
  void combo(Key modifier, char32_t c) override;
  void type(char32_t c) override;

 private:
  // Sends the events in one call, so no other input falls between them.
  void send(std::vector<INPUT> events);

  std::mutex mutex_;
};

}  // namespace tavlin::win32
