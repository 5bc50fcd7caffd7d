// The child processes of the tests under Windows (Wine): CreateProcessW with the environment
// block and the command line built here, the child's handle kept until it is reaped, and the
// end requested by a close message to its top-level windows.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {
namespace {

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
  FILE* raw = _wpopen(win32::to_wide(shell_command).c_str(), L"rb");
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

namespace {

// An inheritable handle on `file` for the child's output, or nullptr.
HANDLE open_for_child(const std::filesystem::path& file, bool append) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  const HANDLE h = CreateFileW(
      file.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &sa, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != nullptr) CloseHandle(h);
  }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) return -1;
  // The environment block: the current variables but those `options.env` replaces, then
  // those (names compared as Windows does, without case).
  std::wstring block;
  {
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> env(
        GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
    for (const wchar_t* e = env.get(); e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
      const std::wstring entry(e);
      bool replaced = false;
      for (const auto& x : options.env) {
        const std::wstring name = win32::to_wide(x.substr(0, x.find('=') + 1));
        if (_wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0) replaced = true;
      }
      if (!replaced) block += entry + L'\0';
    }
  }
  for (const auto& x : options.env) block += win32::to_wide(x) + L'\0';
  block += L'\0';

  // With its output redirected: standard input from NUL, the output to the files asked for.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 OPEN_EXISTING, 0, nullptr);
  const OwnedHandle in(nul == INVALID_HANDLE_VALUE ? nullptr : nul);
  OwnedHandle out, err;
  if (!options.output.empty()) {
    out.reset(open_for_child(options.output, options.append));
    if (!out) return -1;
  }
  if (!options.errors.empty()) {
    err.reset(open_for_child(options.errors, options.append));
    if (!err) return -1;
  }
  // Handles go to the child only when its output is redirected: an inherited pipe of the
  // test runner, held on by what the child starts in turn, would keep the runner waiting.
  const bool redirected = out || err || options.output_fd >= 0;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (redirected) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    if (options.output_fd >= 0) {
      si.hStdOutput = reinterpret_cast<HANDLE>(_get_osfhandle(options.output_fd));
    }
    if (out) si.hStdOutput = out.get();
    si.hStdError = err ? err.get() : out ? out.get() : GetStdHandle(STD_ERROR_HANDLE);
  }

  // A path is given as Windows writes it; a bare name is looked up on PATH.
  std::string program = argv[0];
  std::replace(program.begin(), program.end(), '/', '\\');
  std::wstring command =
      win32::command_line(program, std::vector<std::string>(argv.begin() + 1, argv.end()));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, redirected ? TRUE : FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(),
                      options.folder.empty() ? nullptr : options.folder.c_str(), &si, &pi)) {
    return -1;
  }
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
