/*
 * Gathers the Windows services and their display names into one Desktop, then checks whether the
 * clipboard got its window.
 */
#include "platform/windows/win32_desktop.h"

#include "base/logging.h"
#include "platform/clock.h"
#include "platform/windows/win32_clipboard.h"
#include "platform/windows/win32_input.h"
#include "platform/windows/win32_keyboard.h"
#include "platform/windows/win32_window_title.h"

namespace tavlin {

Desktop windows_desktop() {
  // The clipboard sleeps on this clock between its attempts to open.
  auto clock = std::make_shared<SystemClock>();
  Desktop d{std::make_shared<win32::Win32Input>(),
            std::make_shared<win32::Win32Keyboard>(),
            std::make_shared<win32::Win32Clipboard>(clock),
            std::make_shared<win32::Win32WindowTitle>(),
            {{"windows_hooks", "Windows (ganchos)"},
             {"sendinput", "SendInput"},
             {"windows_clipboard", "Windows (CF_UNICODETEXT)"},
             {"windows", "Windows"},
             {}}};  // the trigger is a hook of Tavlin's: no shortcuts
  // Not fatal: the clipboard object stays in place, its reads and writes fail at once, and only
  // its facility entry is emptied.
  if (!d.clipboard->available()) {
    logging::get("win32")->warn("Sin portapapeles: no pude crear su ventana");
    d.facilities.clipboard = {};
  }
  return d;
}

}  // namespace tavlin
