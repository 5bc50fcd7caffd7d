// The title of the window in front on Windows (GetForegroundWindow, GetWindowTextW), for
// the engine's window guard. Built by windows_desktop().
#pragma once

#include "platform/window_title.h"

namespace tavlin::win32 {

class Win32WindowTitle final : public WindowTitle {
 public:
  // The empty text when no window is in front (the desktop, a switch between windows);
  // nothing only when the window's title could not be read.
  std::optional<std::string> foreground_title() override;
};

}  // namespace tavlin::win32
