// The child processes of the tests under Windows (Wine): CreateProcessW with the environment
// block built here, the child's handle kept until it is reaped, and the end requested by a
// close message to its top-level windows.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {
namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// The children started and not yet reaped, by process id.
struct Children {
  std::mutex mutex;
  std::map<pid_t, HANDLE> handles;
};

Children& children() {
  static Children c;
  return c;
}

HANDLE handle_of(pid_t pid) {
  std::lock_guard lock(children().mutex);
  const auto it = children().handles.find(pid);
  return it == children().handles.end() ? nullptr : it->second;
}

void forget(pid_t pid) {
  std::lock_guard lock(children().mutex);
  const auto it = children().handles.find(pid);
  if (it == children().handles.end()) return;
  CloseHandle(it->second);
  children().handles.erase(it);
}

}  // namespace

CommandResult run_command(const std::string& shell_command) {
  CommandResult r;
  struct pclose_deleter {
    void operator()(FILE* f) const { (void)_pclose(f); }
  };
  FILE* raw = _wpopen(wide(shell_command).c_str(), L"rb");
  if (raw == nullptr) return r;
  std::unique_ptr<FILE, pclose_deleter> pipe(raw);
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) r.output.append(buf, n);
  r.exit_code = _pclose(pipe.release());
  return r;
}

std::string shell_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += "\"";
  return out;
}

pid_t spawn_with(const std::string& program, const std::vector<std::string>& extra,
                 const std::filesystem::path& stderr_file) {
  // The environment block: the current variables but those `extra` replaces, then `extra`.
  std::wstring block;
  {
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> env(
        GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
    for (const wchar_t* e = env.get(); e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
      const std::wstring entry(e);
      bool replaced = false;
      for (const auto& x : extra) {
        const std::wstring name = wide(x.substr(0, x.find('=') + 1));
        if (_wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0) replaced = true;
      }
      if (!replaced) block += entry + L'\0';
    }
  }
  for (const auto& x : extra) block += wide(x) + L'\0';
  block += L'\0';

  STARTUPINFOW si{};
  si.cb = sizeof si;
  HANDLE err = nullptr;
  if (!stderr_file.empty()) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    err = CreateFileW(stderr_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err == INVALID_HANDLE_VALUE) return -1;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = err;
  }
  const std::filesystem::path exe = std::filesystem::path(wide(program)).make_preferred();
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, err != nullptr,
                                 CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi);
  if (err != nullptr) CloseHandle(err);
  if (!ok) return -1;
  CloseHandle(pi.hThread);
  const auto pid = static_cast<pid_t>(pi.dwProcessId);
  std::lock_guard lock(children().mutex);
  children().handles[pid] = pi.hProcess;
  return pid;
}

int wait_exit(pid_t pid, double seconds) {
  const HANDLE h = handle_of(pid);
  if (h == nullptr) return -1;
  const auto ms = static_cast<DWORD>(seconds * 1000);
  if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  forget(pid);
  return static_cast<int>(code);
}

bool exited_with(int status, int code) {
  return status == code;
}

bool request_end(pid_t pid) {
  struct Search {
    DWORD pid;
    int sent = 0;
  } search{static_cast<DWORD>(pid)};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == s.pid && PostMessageW(hwnd, WM_CLOSE, 0, 0)) ++s.sent;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.sent > 0;
}

void end_now(pid_t pid) {
  if (const HANDLE h = handle_of(pid)) TerminateProcess(h, 1);
  wait_exit(pid, 5);
}

}  // namespace tavlin::test
