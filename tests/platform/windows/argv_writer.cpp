// A stand-in for the update script the launcher starts: writes each argument after the
// first, as it arrived (split from the wide command line), one per line in UTF-8 into the
// file the first one names; written beside it and renamed, so the file appears whole.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "helper_text.h"

using tavlin::test::utf8;

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  std::string text;
  for (int i = 2; i < argc; ++i) text += utf8(argv[i]) + "\n";
  const std::wstring target = argv[1];
  const std::wstring partial = target + L".part";
  HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
  if (!ok || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
