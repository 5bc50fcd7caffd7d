#include "platform/windows/win32_keyboard.h"

#include <stdexcept>
#include <string>

#include "platform/windows/handle.h"
#include "platform/windows/win32_input.h"

namespace tavlin::win32 {
namespace {

WORD virtual_key(Key k) {
  switch (k) {
    case Key::enter:
      return VK_RETURN;
    case Key::tab:
      return VK_TAB;
    case Key::ctrl:
      return VK_CONTROL;
    case Key::shift:
      return VK_SHIFT;
  }
  return 0;
}

INPUT key_event(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  // Programs that read scan codes (games, remote desktops) see the key's own.
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  in.ki.dwExtraInfo = INJECTION_TAG;
  return in;
}

INPUT unit_event(wchar_t unit, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = static_cast<WORD>(unit);
  in.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
  in.ki.dwExtraInfo = INJECTION_TAG;
  return in;
}

void tap(std::vector<INPUT>& events, WORD vk) {
  events.push_back(key_event(vk, true));
  events.push_back(key_event(vk, false));
}

// Holds `held` (0: nothing) around `inner`.
std::vector<INPUT> around(WORD held, std::vector<INPUT> inner) {
  if (held == 0) return inner;
  std::vector<INPUT> events{key_event(held, true)};
  events.insert(events.end(), inner.begin(), inner.end());
  events.push_back(key_event(held, false));
  return events;
}

}  // namespace

std::vector<INPUT> unicode_stroke(char32_t c) {
  std::vector<INPUT> events;
  if (c == U'\n' || c == U'\r') {
    tap(events, VK_RETURN);
  } else if (c == U'\t') {
    tap(events, VK_TAB);
  } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // A control character shows nothing in a text box; a lone surrogate is no character.
  } else if (c >= 0x10000) {
    const char32_t v = c - 0x10000;
    const auto high = static_cast<wchar_t>(0xD800 + (v >> 10));
    const auto low = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    for (const wchar_t unit : {high, low}) {
      events.push_back(unit_event(unit, true));
      events.push_back(unit_event(unit, false));
    }
  } else {
    events.push_back(unit_event(static_cast<wchar_t>(c), true));
    events.push_back(unit_event(static_cast<wchar_t>(c), false));
  }
  return events;
}

void Win32Keyboard::send(std::vector<INPUT> events) {
  if (events.empty()) return;
  std::lock_guard lock(mutex_);
  const UINT sent =
      SendInput(static_cast<UINT>(events.size()), events.data(), static_cast<int>(sizeof(INPUT)));
  if (sent != events.size()) {
    // Blocked by another input thread or by a window of higher integrity.
    throw std::runtime_error("Windows no aceptó la pulsación de teclas (" +
                             error_text(GetLastError()) + ")");
  }
}

void Win32Keyboard::key(Key k) {
  std::vector<INPUT> events;
  tap(events, virtual_key(k));
  send(std::move(events));
}

void Win32Keyboard::chord(Key modifier, Key k) {
  std::vector<INPUT> inner;
  tap(inner, virtual_key(k));
  send(around(virtual_key(modifier), std::move(inner)));
}

void Win32Keyboard::combo(Key modifier, char32_t c) {
  // A shortcut is the layout's key for the letter (Ctrl+V is the key that types "v"), not
  // a Unicode character, which programs do not read as a shortcut.
  const SHORT found = c <= 0xFFFF ? VkKeyScanW(static_cast<wchar_t>(c)) : SHORT{-1};
  if (found == -1 || LOBYTE(found) == 0xFF) {
    throw std::runtime_error("carácter sin tecla en una combinación");
  }
  const WORD vk = LOBYTE(found);
  const bool needs_shift = (HIBYTE(found) & 1) != 0;
  std::vector<INPUT> inner;
  tap(inner, vk);
  const WORD held = virtual_key(modifier);
  if (needs_shift && held != VK_SHIFT) inner = around(VK_SHIFT, std::move(inner));
  send(around(held, std::move(inner)));
}

void Win32Keyboard::type(char32_t c) {
  send(unicode_stroke(c));
}

}  // namespace tavlin::win32
