// The requests to end the program on Windows: Ctrl+C, Ctrl+Break or the console closing
// (a console handler), the end of the session (WM_QUERYENDSESSION / WM_ENDSESSION) and a
// close request (WM_CLOSE, what taskkill without /F sends) to the program's hidden
// top-level window, which has a thread of its own.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "base/logging.h"
#include "platform/platform.h"
#include "platform/windows/process_window.h"

namespace tavlin {
namespace {

// After a request the system waits for the handler's return before it ends the process:
// the handler gives the program this long to close down (it ends the process itself).
constexpr auto CLOSE_DOWN_WAIT = std::chrono::seconds(5);

class Win32ProcessEnd final : public ProcessEnd {
 public:
  Win32ProcessEnd() {
    instance().store(this);
    SetConsoleCtrlHandler(&Win32ProcessEnd::on_console, TRUE);
    window_ = std::make_unique<win32::ProcessWindow>(
        [this](const std::string& reason, bool session_ends) { request(reason, session_ends); });
  }

  ~Win32ProcessEnd() override {
    SetConsoleCtrlHandler(&Win32ProcessEnd::on_console, FALSE);
    instance().store(nullptr);
  }

  void run_window(WindowHost& window) override {
    {
      std::lock_guard lock(mutex_);
      window_host_ = &window;
      if (requested_) window.close();
    }
    window.run();
    std::lock_guard lock(mutex_);
    window_host_ = nullptr;
  }

  void wait() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return requested_; });
  }

 private:
  // The console handler is a plain function without a context: it finds the one object
  // here, for as long as that object lives.
  static std::atomic<Win32ProcessEnd*>& instance() {
    static std::atomic<Win32ProcessEnd*> the_one{nullptr};
    return the_one;
  }

  static BOOL WINAPI on_console(DWORD event) {
    Win32ProcessEnd* self = instance().load();
    if (self == nullptr) return FALSE;
    switch (event) {
      case CTRL_C_EVENT:
        self->request("Ctrl+C", false);
        return TRUE;
      case CTRL_BREAK_EVENT:
        self->request("Ctrl+Break", false);
        return TRUE;
      case CTRL_CLOSE_EVENT:
      case CTRL_LOGOFF_EVENT:
      case CTRL_SHUTDOWN_EVENT:
        // The process ends when this handler returns: the program closes down meanwhile.
        self->request("consola cerrada o fin de sesión", true);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // From the handler's thread; `hold` keeps that thread until the program had time to end.
  void request(const std::string& reason, bool hold) {
    {
      std::lock_guard lock(mutex_);
      if (!requested_) {
        requested_ = true;
        logging::get("main_web")->info("Cerrando Tavlin ({})", reason);
        if (window_host_ != nullptr) window_host_->close();
      }
    }
    changed_.notify_all();
    if (hold) std::this_thread::sleep_for(CLOSE_DOWN_WAIT);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  WindowHost* window_host_ = nullptr;
  std::unique_ptr<win32::ProcessWindow> window_;
};

}  // namespace

std::unique_ptr<ProcessEnd> ProcessEnd::prepare() {
  return std::make_unique<Win32ProcessEnd>();
}

}  // namespace tavlin
