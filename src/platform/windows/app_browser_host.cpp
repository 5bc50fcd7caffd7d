/*
 * Shows the application window as a browser process in app mode and ties that process to a Job
 * object. start() launches the browser, and run_impl() then waits on three things at once: the end
 * of the process, the wake event of the work queue, and the thread's own messages. Other threads
 * only append to the queue under queue_mutex_; drain() runs the work on the GUI thread, where
 * closing_ is read and written without a lock. When the loop ends, the job is terminated first,
 * then the closing handler runs, then the queue is shut.
 */
#include "platform/windows/app_browser_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "base/logging.h"
#include "platform/windows/file_dialogs.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_process_launcher.h"

namespace tavlin::win32 {
namespace fs = std::filesystem;
namespace {

// How long the browser has to close its windows when asked before its processes are ended.
constexpr DWORD CLOSE_GRACE_MS = 3000;
constexpr std::size_t MAX_PROCESSES = 256;

logging::Logger log() {
  return logging::get("main_web");
}

std::optional<fs::path> registered_app_path(HKEY root, const wchar_t* exe) {
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  // RegGetValueW takes the size in bytes and terminates the string itself. A value too long for
  // the buffer counts as not found.
  wchar_t value[MAX_PATH * 2] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  fs::path p(value);
  std::error_code ec;
  // The registration can outlast the program, so the file itself has to exist.
  if (fs::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

fs::path environment_folder(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  return v != nullptr ? fs::path(v) : fs::path();
}

std::optional<fs::path> installed(const wchar_t* exe, const std::vector<fs::path>& relative) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (auto p = registered_app_path(root, exe)) return p;
  }
  for (const wchar_t* base : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    const fs::path folder = environment_folder(base);
    // An unset variable would leave a relative path, tested against the working folder.
    if (folder.empty()) continue;
    for (const auto& r : relative) {
      std::error_code ec;
      if (fs::is_regular_file(folder / r / exe, ec)) return folder / r / exe;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_app_browser() {
  if (auto edge = installed(L"msedge.exe", {"Microsoft/Edge/Application"})) return edge;
  return installed(L"chrome.exe", {"Google/Chrome/Application"});
}

std::string file_url(const fs::path& file) {
  const std::string text = from_wide(file.generic_wstring());
  std::string out = "file:///";
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Bytes from 0x80 up may be negative as plain char, which would index HEX out of range below.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
  return out;
}

std::vector<std::string> app_browser_arguments(const fs::path& start_file,
                                               const fs::path& profile_dir) {
  // With a profile folder of its own the browser does not hand the page to the user's already
  // running one and exit; run_impl() takes the end of the started process for the end of the
  // window.
  return {"--app=" + file_url(start_file), "--user-data-dir=" + from_wide(profile_dir.wstring()),
          "--no-first-run", "--no-default-browser-check",
          "--window-size=" + std::to_string(WINDOW_WIDTH) + "," + std::to_string(WINDOW_HEIGHT)};
}

std::unique_ptr<AppBrowserHost> AppBrowserHost::start(const fs::path& browser,
                                                      const fs::path& start_file,
                                                      const fs::path& profile_dir) {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Ties the browser's life to the job handle: when the host is destroyed, or its process dies,
  // the system closes the handle and ends what is in the job.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
    log()->warn("No se pudo preparar el grupo de procesos del navegador: {}",
                error_text(GetLastError()));
    return nullptr;
  }
  std::error_code ec;
  fs::create_directories(profile_dir, ec);
  const std::string program = from_wide(browser.wstring());
  // Kept in a writable string because CreateProcessW may modify the command line it is given.
  std::wstring command = command_line(program, app_browser_arguments(start_file, profile_dir));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (!CreateProcessW(browser.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi)) {
    log()->warn("No se pudo abrir {}: {}", program, error_text(GetLastError()));
    return nullptr;
  }
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    log()->warn("No se pudo poner el navegador en su grupo de procesos: {}",
                error_text(GetLastError()));
    // The process is still suspended and outside the job, so closing the job would not end it.
    TerminateProcess(process.get(), 1);
    return nullptr;
  }
  ResumeThread(thread.get());
  log()->info("Ventana de Tavlin en {}", program);
  return std::unique_ptr<AppBrowserHost>(new AppBrowserHost(std::move(job), std::move(process)));
}

AppBrowserHost::AppBrowserHost(UniqueHandle job, UniqueHandle process)
    : job_(std::move(job)),
      process_(std::move(process)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// Closing the job's last handle ends every process still in it.
AppBrowserHost::~AppBrowserHost() = default;

std::vector<DWORD> AppBrowserHost::process_ids() const {
  // The system's structure declares room for one id; the array behind it extends that to 257, and
  // the loop below reads on into it. A failed query gives an empty list, which windows() turns
  // into no windows.
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST head;
    ULONG_PTR more[MAX_PROCESSES];
  } list{};
  if (!QueryInformationJobObject(job_.get(), JobObjectBasicProcessIdList, &list, sizeof list,
                                 nullptr)) {
    return {};
  }
  std::vector<DWORD> ids;
  for (DWORD i = 0; i < list.head.NumberOfProcessIdsInList; ++i) {
    ids.push_back(static_cast<DWORD>(list.head.ProcessIdList[i]));
  }
  return ids;
}

// Takes the job's process ids once, then keeps the visible windows without an owner that belong to
// one of them; the owner test leaves out dialogs and popups. The callback has to be a plain
// function pointer and cannot capture, so its state travels through the LPARAM.
std::vector<HWND> AppBrowserHost::windows() const {
  struct Search {
    std::vector<DWORD> ids;
    std::vector<HWND> found;
  } search{process_ids(), {}};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr &&
            std::find(s.ids.begin(), s.ids.end(), pid) != s.ids.end()) {
          s.found.push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void AppBrowserHost::run_impl() {
  using Steady = std::chrono::steady_clock;
  std::optional<Steady::time_point> close_deadline;
  bool ended_by_us = false;  // after the grace: only the processes' end is awaited
  for (;;) {
    DWORD wait = INFINITE;
    // close_impl() runs inside drain(), so the grace period starts on the loop's next turn and is
    // set once.
    if (closing_ && !close_deadline)
      close_deadline = Steady::now() + std::chrono::milliseconds(CLOSE_GRACE_MS);
    if (close_deadline && !ended_by_us) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*close_deadline - Steady::now());
      // Only the rest of the grace is waited for: after 1200 ms of other events, 1800 remain. A
      // negative rest is raised to 0, since as a DWORD it would become a wait of weeks.
      wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
    }
    const HANDLE handles[2] = {process_.get(), wake_.get()};
    const DWORD rc = MsgWaitForMultipleObjects(2, handles, FALSE, wait, QS_ALLINPUT);
    if (rc == WAIT_OBJECT_0) break;  // the browser has ended: so has the window
    if (rc == WAIT_OBJECT_0 + 1) {
      drain();
    } else if (rc == WAIT_OBJECT_0 + 2) {
      MSG msg;
      // Takes every pending message, because the next wait reports only input that arrived since
      // the queue was last looked at.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    } else if (rc == WAIT_TIMEOUT) {
      log()->warn("El navegador no cerró su ventana a tiempo; lo cierro");
      TerminateJobObject(job_.get(), 0);
      // Makes the next wait endless again; with the deadline already past it would time out at
      // once, over and over, until the process is gone.
      ended_by_us = true;
    } else {
      log()->error("La espera por la ventana falló: {}", error_text(GetLastError()));
      TerminateJobObject(job_.get(), 0);
      break;
    }
  }
  // What the browser started may outlive it; the window's processes go together.
  TerminateJobObject(job_.get(), 0);
  // Called without queue_mutex_, since the handler may dispatch. What it queues is discarded just
  // below, because the loop no longer turns.
  notify_closing();
  {
    std::lock_guard lock(queue_mutex_);
    stopped_ = true;
    // Destroying the queued functions also releases the dialog replies they hold, which frees the
    // threads waiting for them.
    queue_.clear();
  }
}

void AppBrowserHost::drain() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(queue_mutex_);
    // Taking the whole queue lets the functions run unlocked, so they may dispatch more; that work
    // sets the event again and runs on a later turn. Several dispatches can share one wake-up,
    // hence all of it is taken.
    work.swap(queue_);
  }
  for (auto& fn : work) fn();
}

void AppBrowserHost::dispatch_impl(std::function<void()> fn) {
  {
    std::lock_guard lock(queue_mutex_);
    if (stopped_) return;
    queue_.push_back(std::move(fn));
  }
  // The event stays set until a wait consumes it, so work queued before run() is found by the
  // first wait.
  SetEvent(wake_.get());
}

void AppBrowserHost::present_impl() {
  const auto found = windows();
  if (found.empty()) return;
  HWND w = found.front();
  // SW_SHOW would leave a minimized window minimized, while SW_RESTORE would shrink a maximized
  // one.
  ShowWindow(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(w);
}

void AppBrowserHost::close_impl() {
  if (closing_) return;
  closing_ = true;
  const auto found = windows();
  // Posted rather than sent, so a browser that does not respond cannot block this thread; the
  // grace period in run_impl() covers that case.
  for (HWND w : found) PostMessageW(w, WM_CLOSE, 0, 0);
  // With no window to ask, the processes are ended at once and the loop sees the browser's end.
  if (found.empty()) TerminateJobObject(job_.get(), 0);
}

void AppBrowserHost::save_dialog_impl(const std::string& title, const std::string& default_name,
                                      const FileFilter& filter, Answer answer) {
  const auto found = windows();
  // The dialog is modal and answers before this returns, so queued work waits until the user is
  // done.
  answer(win32::save_file_dialog(found.empty() ? nullptr : found.front(), title, default_name,
                                 filter));
}

void AppBrowserHost::open_dialog_impl(const std::string& title, const FileFilter& filter,
                                      Answer answer) {
  const auto found = windows();
  answer(win32::open_file_dialog(found.empty() ? nullptr : found.front(), title, filter));
}

}  // namespace tavlin::win32
