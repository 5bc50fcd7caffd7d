#include "platform/windows/shell_desktop_services.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "base/logging.h"
#include "platform/windows/wide_text.h"

namespace tavlin::win32 {
namespace {

// The shell's handlers may use COM: the calling thread (a bridge thread) has it for the call.
class ComForCall {
 public:
  ComForCall()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComForCall() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComForCall(const ComForCall&) = delete;
  ComForCall& operator=(const ComForCall&) = delete;

 private:
  HRESULT result_;
};

bool shell_open(const std::wstring& target, const char* what) {
  ComForCall com;
  // The shell's result is a handle only in name: above 32 it started something.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    logging::get("desktop")->warn("No se pudo abrir {}: el sistema respondió {}", what, result);
    return false;
  }
  return true;
}

}  // namespace

bool ShellDesktopServices::open_url_impl(const std::string& url) {
  return shell_open(to_wide(url), "el navegador");
}

bool ShellDesktopServices::open_folder_impl(const std::filesystem::path& folder) {
  return shell_open(folder.wstring(), "el explorador de archivos");
}

}  // namespace tavlin::win32
