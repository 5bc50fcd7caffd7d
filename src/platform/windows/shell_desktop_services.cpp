#include "platform/windows/shell_desktop_services.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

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

bool ShellDesktopServices::open_page_file_impl(const std::filesystem::path& file) {
  // The handler of http addresses is the browser; the one of HTML files may be an editor.
  ComForCall com;
  wchar_t browser[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  if (AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_EXECUTABLE, L"http", L"open", browser,
                        &size) != S_OK) {
    logging::get("desktop")->warn("No se pudo abrir el navegador: sin programa asociado");
    return false;
  }
  const std::wstring argument = L"\"" + file.wstring() + L"\"";
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", browser, argument.c_str(), nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    logging::get("desktop")->warn("No se pudo abrir el navegador: el sistema respondió {}", result);
    return false;
  }
  return true;
}

}  // namespace tavlin::win32
