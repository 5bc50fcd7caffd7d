// The typing check the desktop tests share: each case typed into a text box over what it
// held (Ctrl+A first), line breaks as Shift+Enter, and the box then holding exactly the text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/x_session.h"

namespace tavlin::test {

struct TypedCase {
  const char* what;
  std::u32string text;
  std::string expected;
};

// Whether every character typed must first be one the keyboard says it can type (a portal
// keyboard types only its layout's; a virtual keyboard leaves the rest to the paste).
enum class CheckTypable : bool { no, yes };

// Fatal failures return from here: the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
inline void type_cases(Keyboard& keyboard, const TextBoxWindow& box,
                       const std::vector<TypedCase>& cases, CheckTypable check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Ctrl+A then the text: what was there before is replaced.
    keyboard.combo(Key::ctrl, U'a');
    for (char32_t ch : c.text) {
      if (ch == U'\n') {
        keyboard.chord(Key::shift, Key::enter);
      } else {
        if (check == CheckTypable::yes) {
          ASSERT_TRUE(keyboard.can_type(ch)) << static_cast<unsigned>(ch);
        }
        keyboard.type(ch);
      }
    }
    EXPECT_EQ(box.wait_for_text(c.expected), c.expected);
  }
}

}  // namespace tavlin::test
