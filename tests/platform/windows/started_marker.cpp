// A stand-in for the new Tavlin.exe that the update script starts: writes "relanzado" into
// "started.txt" beside itself, so a test sees which copy of the program was started.
#include <windows.h>

#include <string>

int main() {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (n == 0 || n >= self.size()) return 2;
  self.resize(n);
  const std::wstring dir = self.substr(0, self.find_last_of(L'\\') + 1);
  const std::wstring target = dir + L"started.txt";
  const std::wstring partial = target + L".part";
  HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  const char text[] = "relanzado";
  DWORD written = 0;
  const BOOL ok = WriteFile(f, text, sizeof text - 1, &written, nullptr);
  CloseHandle(f);
  if (!ok || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
