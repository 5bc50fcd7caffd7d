#include "platform/windows/win32_clipboard.h"

#include <windows.h>

#include <cstring>

#include "base/logging.h"
#include "base/utf8.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavlin::win32 {
namespace {

// Clipboard managers and remote-desktop tools hold the clipboard open for a few
// milliseconds after every change: our open waits up to this long for them.
constexpr int OPEN_ATTEMPTS = 20;
constexpr double OPEN_RETRY_S = 0.01;

struct ClipboardCloser {
  ~ClipboardCloser() { CloseClipboard(); }
};

// Global memory we hold until the clipboard takes it.
struct GlobalMemory {
  HGLOBAL handle = nullptr;
  ~GlobalMemory() {
    if (handle != nullptr) GlobalFree(handle);
  }
};

// The locked bytes of a global memory block, unlocked when this goes.
class LockedMemory final {
 public:
  explicit LockedMemory(HGLOBAL h) : handle_(h), data_(::GlobalLock(h)) {}
  ~LockedMemory() {
    if (data_ != nullptr) GlobalUnlock(handle_);
  }
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;
  void* data() const { return data_; }

 private:
  HGLOBAL handle_;
  void* data_;
};

}  // namespace

Win32Clipboard::Win32Clipboard(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

bool Win32Clipboard::open() {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    if (OpenClipboard(owner_.handle())) return true;
    clock_->sleep_for(OPEN_RETRY_S);
  }
  logging::get("win32")->warn("Portapapeles ocupado por otro programa: {}",
                              error_text(GetLastError()));
  return false;
}

bool Win32Clipboard::write(const std::string& text) {
  if (!available()) return false;
  const std::wstring wide = to_wide(utf8::repair(text));
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory{GlobalAlloc(GMEM_MOVEABLE, bytes)};
  if (memory.handle == nullptr) return false;
  {
    LockedMemory lock(memory.handle);
    if (lock.data() == nullptr) return false;
    std::memcpy(lock.data(), wide.c_str(), bytes);
  }
  std::lock_guard guard(mutex_);
  if (!open()) return false;
  ClipboardCloser closer;
  if (!EmptyClipboard()) return false;  // makes our window the owner
  if (SetClipboardData(CF_UNICODETEXT, memory.handle) == nullptr) {
    logging::get("win32")->warn("El portapapeles rechazó el texto: {}", error_text(GetLastError()));
    return false;
  }
  memory.handle = nullptr;  // the system's now
  return true;
}

std::optional<std::string> Win32Clipboard::read() {
  if (!available()) return std::nullopt;
  std::lock_guard guard(mutex_);
  if (!open()) return std::nullopt;
  ClipboardCloser closer;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::string();
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return std::nullopt;
  LockedMemory lock(data);
  if (lock.data() == nullptr) return std::nullopt;
  // The text ends at its first zero, or at the end of the block of a careless writer.
  const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
  const auto* chars = static_cast<const wchar_t*>(lock.data());
  std::size_t n = 0;
  while (n < units && chars[n] != L'\0') ++n;
  return from_wide(std::wstring_view(chars, n));
}

}  // namespace tavlin::win32
