// The Windows desktop services the engine drives, built once by the composition root:
// low-level hooks, SendInput, the clipboard's Unicode text and the foreground title.
#pragma once

#include "platform/desktop.h"

namespace tavlin {

Desktop windows_desktop();

}  // namespace tavlin
