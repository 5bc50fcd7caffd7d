// The UTF-8/UTF-16 pair at the system boundary, the keyboard typing into a real EDIT box,
// the clipboard and the foreground title, all against Wine's own controls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_clipboard.h"
#include "platform/windows/win32_keyboard.h"
#include "platform/windows/win32_window_title.h"
#include "test_window.h"

namespace tavlin::win32 {
namespace {

using test::eventually;
using test::TestWindow;

TEST(WideText, ConvertsBothWaysWithSurrogatePairs) {
  const std::pair<std::string, std::wstring> rows[] = {
      {"", L""},
      {"Hola", L"Hola"},
      {"ñandú €", L"\u00f1and\u00fa \u20ac"},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "b",
       std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDC4D), wchar_t(0xD83C), wchar_t(0xDFFD),
                    L'b'}}};
  for (const auto& [utf8_text, utf16_text] : rows) {
    EXPECT_EQ(to_wide(utf8_text), utf16_text) << utf8_text;
    EXPECT_EQ(from_wide(utf16_text), utf8_text) << utf8_text;
  }
}

TEST(WideText, InvalidInputBecomesTheReplacementCharacter) {
  // The literal is split because a hex escape takes as many hex digits as follow, so an unbroken
  // "\xFFb" would read the b as part of the number.
  EXPECT_EQ(to_wide("a\xFF"
                    "b"),
            L"a\uFFFDb");
  // A high surrogate counts only with a low one right after it. Here b follows, so the lone unit
  // becomes U+FFFD (EF BF BD in UTF-8) and b is kept.
  EXPECT_EQ(from_wide(std::wstring{L'a', wchar_t(0xD83D), L'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(from_wide(std::wstring{wchar_t(0xDE00)}), "\xEF\xBF\xBD");
}

// A test window's box and the keyboard that types into it.
struct Box {
  explicit Box(bool multiline) : window(L"Caja de prueba", multiline) {}

  void type(const std::u32string& text) {
    // One call per code point, so 😀 goes to the keyboard whole, not as two surrogates.
    for (const char32_t c : text) keyboard.type(c);
  }
  bool holds(const std::wstring& wanted) {
    return eventually([&] { return window.text() == wanted; });
  }
  // What the box holds and where keys were going, for a failure's message.
  std::string state() {
    // The top bit of the result means the key is down now. A modifier left down would turn typed
    // letters into shortcuts, so the failure message shows them.
    auto down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0 ? "down" : "up"; };
    return "box: «" + from_wide(window.text()) +
           "», in front: " + (window.in_front() ? "yes" : "no") + ", ctrl " + down(VK_CONTROL) +
           ", shift " + down(VK_SHIFT) + ", alt " + down(VK_MENU);
  }

  // Declared before the keyboard, so the window exists first and is destroyed last.
  TestWindow window;
  Win32Keyboard keyboard;
};

class Win32KeyboardBox : public ::testing::Test {
 protected:
  Box box{true};
};

TEST_F(Win32KeyboardBox, TypesAccentsSymbolsAndCharactersPastTheBasicPlane) {
  box.type(U"Hola ñandú € 😀 ok");
  EXPECT_TRUE(box.holds(to_wide("Hola ñandú € 😀 ok"))) << box.state();
}

TEST_F(Win32KeyboardBox, LineBreaksAreEnterAndShiftEnterIsANewLineToo) {
  box.type(U"uno\ndos");
  box.keyboard.chord(Key::shift, Key::enter);
  box.type(U"tres");
  box.keyboard.key(Key::enter);
  // The typed line feed, Shift+Enter and plain Enter must each leave one \r\n, the line break an
  // EDIT box stores.
  EXPECT_TRUE(box.holds(L"uno\r\ndos\r\ntres\r\n")) << box.state();
}

TEST_F(Win32KeyboardBox, ControlCharactersTypeNothing) {
  box.type(U"a\x01\x7F\x9Fz");
  EXPECT_TRUE(box.holds(L"az")) << box.state();
}

TEST(Win32Keyboard, SelectAllAndPasteReplaceTheBoxWithTheClipboardText) {
  Box box(false);
  Win32Clipboard clipboard(std::make_shared<SystemClock>());
  box.type(U"texto viejo con link");
  // Proves the old text was there; otherwise the last check could pass without anything having
  // been replaced.
  ASSERT_TRUE(box.holds(L"texto viejo con link")) << box.state();
  ASSERT_TRUE(clipboard.write("nuevo ñ 😀"));
  box.keyboard.combo(Key::ctrl, U'a');
  box.keyboard.combo(Key::ctrl, U'v');
  EXPECT_TRUE(box.holds(to_wide("nuevo ñ 😀"))) << box.state();
}

TEST(Win32Keyboard, RefusesACharacterWithoutAKeyInAShortcut) {
  Win32Keyboard keyboard;
  EXPECT_THROW(keyboard.combo(Key::ctrl, U'😀'), std::runtime_error);
}

// Another program's clipboard write, through the plain system calls.
void foreign_write(UINT format, const void* data, std::size_t bytes) {
  // A message-only window is enough to own the clipboard. With a null owner, SetClipboardData
  // would fail after EmptyClipboard.
  HWND owner =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  // SetClipboardData needs movable memory. Once it succeeds the system owns the block, so it is
  // not freed here.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(h), data, bytes);
  GlobalUnlock(h);
  EXPECT_NE(SetClipboardData(format, h), nullptr);
  CloseClipboard();
  DestroyWindow(owner);
}

TEST(Win32Clipboard, WritesAndReadsBackUnicodeText) {
  Win32Clipboard clipboard(std::make_shared<SystemClock>());
  ASSERT_TRUE(clipboard.available());
  for (const std::string text : {"ñandú", "😀 emoji 👍🏽", "línea 1\r\nlínea 2", "", "a"}) {
    ASSERT_TRUE(clipboard.write(text)) << text;
    EXPECT_EQ(clipboard.read(), text);
  }
}

TEST(Win32Clipboard, InvalidUtf8IsWrittenWithReplacementCharacters) {
  Win32Clipboard clipboard(std::make_shared<SystemClock>());
  ASSERT_TRUE(
      clipboard.write("a\xFF"
                      "b"));
  EXPECT_EQ(clipboard.read(),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Win32Clipboard, ReadsAnotherProgramsTextAndNoTextAsEmpty) {
  Win32Clipboard clipboard(std::make_shared<SystemClock>());
  const std::wstring theirs = L"de otro programa \u00f1";
  // The size is in bytes and includes the terminating null, which marks where CF_UNICODETEXT ends.
  foreign_write(CF_UNICODETEXT, theirs.c_str(), (theirs.size() + 1) * sizeof(wchar_t));
  EXPECT_EQ(clipboard.read(), "de otro programa ñ");

  const UINT private_format = RegisterClipboardFormatW(L"TavlinTestFormat");
  const char bytes[] = {1, 2, 3};
  // foreign_write empties the clipboard first, so the earlier text is gone and only the private
  // format remains.
  foreign_write(private_format, bytes, sizeof bytes);
  EXPECT_EQ(clipboard.read(), "");
}

TEST(Win32WindowTitle, ReadsTheTitleOfTheWindowInFront) {
  Win32WindowTitle title;
  const std::string first = "Título ñ 😀 — Tavlin prueba";
  TestWindow a(to_wide(first));
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == first; }))
      << title.foreground_title().value_or("(sin título)");

  TestWindow b(L"Otra ventana");
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == "Otra ventana"; }));
  // Brings back the older window, so a reader that kept reporting the newest one would fail.
  ASSERT_TRUE(a.bring_to_front());
  EXPECT_TRUE(eventually([&] { return title.foreground_title() == first; }));
}

TEST(Win32WindowTitle, AWindowWithoutATitleReadsAsEmpty) {
  Win32WindowTitle title;
  TestWindow untitled(L"");
  // Waits by handle, since an empty title could not show which window is in front.
  EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == untitled.window(); }));
  EXPECT_EQ(title.foreground_title(), "");
}

}  // namespace
}  // namespace tavlin::win32
