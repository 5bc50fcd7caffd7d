// Windows: the program the shell starts for http addresses, replaced for the length of a
// test and put back afterwards. Wine looks the handler up in the machine's classes only, so
// that is the entry replaced.
#pragma once

#include <windows.h>

#include <string>

namespace tavlin::test {

class HttpHandlerSwap {
 public:
  // `command`: the handler's command line, "%1" standing for the address.
  explicit HttpHandlerSwap(const std::wstring& command) {
    wchar_t old[2048] = {};
    DWORD size = sizeof old;
    had_old_ = RegGetValueW(HKEY_CLASSES_ROOT, KEY, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) ==
               ERROR_SUCCESS;
    if (had_old_) old_ = old;
    set_ = set(command);
  }
  ~HttpHandlerSwap() {
    if (set_ && had_old_) set(old_);
  }
  HttpHandlerSwap(const HttpHandlerSwap&) = delete;
  HttpHandlerSwap& operator=(const HttpHandlerSwap&) = delete;

  // False when the entry could not be replaced: a test then starts no browser at all, never
  // the machine's real one.
  bool in_place() const { return set_; }

 private:
  static constexpr const wchar_t* KEY = L"http\\shell\\open\\command";

  static bool set(const std::wstring& command) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, KEY, nullptr, REG_SZ, command.c_str(),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
  }

  bool had_old_ = false;
  std::wstring old_;
  bool set_ = false;
};

}  // namespace tavlin::test
