// Ownership of the kernel handles the Windows backends open: closed once, when the owner goes.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace tavlin::win32 {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The system's text for an error code (GetLastError), in UTF-8 without the trailing line
// break, with the number: "Acceso denegado. (5)".
std::string error_text(DWORD code);

}  // namespace tavlin::win32
