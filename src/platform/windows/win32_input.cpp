#include "platform/windows/win32_input.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/logging.h"
#include "platform/windows/handle.h"

namespace tavlin::win32 {
namespace {

// Runs the hook's callbacks in the order their events arrived, on a thread of its own, so
// the hook procedure returns at once whatever a callback does. The queue lives as long as
// its thread: a hook removed from inside its own callback lets the thread finish alone.
class Reporter {
 public:
  Reporter() : state_(std::make_shared<State>()), thread_([s = state_] { run(*s); }) {}

  ~Reporter() {
    {
      std::lock_guard lock(state_->mutex);
      state_->stop = true;
    }
    state_->wake.notify_all();
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // removed from its own callback: it ends after this report
    } else {
      thread_.join();
    }
  }
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  void post(std::function<void()> report) {
    {
      std::lock_guard lock(state_->mutex);
      state_->queue.push_back(std::move(report));
    }
    state_->wake.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stop = false;
  };

  static void run(State& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
      s.wake.wait(lock, [&] { return s.stop || !s.queue.empty(); });
      if (s.stop) return;  // reports not yet run are dropped with the hook
      auto report = std::move(s.queue.front());
      s.queue.pop_front();
      lock.unlock();
      try {
        report();
      } catch (const std::exception& e) {  // a callback's fault must not end the hook
        logging::get("win32")->warn("Error en el gancho de entrada: {}", e.what());
      } catch (...) {
        logging::get("win32")->warn("Error en el gancho de entrada");
      }
      report = nullptr;  // what the report holds goes before the lock is taken again
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Decides inside the hook procedure: true withholds the event from every other program.
using Filter = std::function<bool(WPARAM message, LPARAM record, Reporter& reporter)>;

class LowLevelHook;
// A low-level hook procedure receives no context of its own, and the system calls it on the
// thread that installed the hook: each hook thread points here at its own hook.
thread_local LowLevelHook* t_hook = nullptr;

class LowLevelHook final : public InputHook {
 public:
  static HookResult install(int kind, const char* what, Filter filter) {
    try {
      auto hook = std::unique_ptr<LowLevelHook>(new LowLevelHook(kind, std::move(filter)));
      if (!hook->stop_) return {nullptr, std::string("no pude crear el gancho de ") + what};
      hook->thread_ = std::thread([h = hook.get()] { h->run(); });
      const DWORD error = hook->installed_.get_future().get();
      if (error != ERROR_SUCCESS) {
        return {nullptr,
                std::string("Windows rechazó el gancho de ") + what + ": " + error_text(error)};
      }
      return {std::move(hook), ""};
    } catch (const std::system_error& e) {  // no thread could be started
      return {nullptr, std::string("no pude crear el gancho de ") + what + ": " + e.what()};
    }
  }

  ~LowLevelHook() override {
    if (stop_) SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }

 private:
  LowLevelHook(int kind, Filter filter)
      : kind_(kind),
        filter_(std::move(filter)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM record) {
    LowLevelHook* self = t_hook;
    if (code == HC_ACTION && self != nullptr && record != 0) {
      bool withhold = false;
      try {
        withhold = self->filter_(message, record, self->reporter_);
      } catch (...) {
        withhold = false;  // nothing may unwind into the system; the event passes
      }
      if (withhold) return 1;
    }
    return CallNextHookEx(nullptr, code, message, record);
  }

  void run() {
    t_hook = this;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's message queue exists
    HHOOK hook = SetWindowsHookExW(kind_, procedure, GetModuleHandleW(nullptr), 0);
    if (hook == nullptr) {
      const DWORD error = GetLastError();
      t_hook = nullptr;
      installed_.set_value(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
      return;
    }
    installed_.set_value(ERROR_SUCCESS);
    // The system calls the procedure while this thread looks at its messages.
    HANDLE stop = stop_.get();
    for (;;) {
      const DWORD r =
          MsgWaitForMultipleObjectsEx(1, &stop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_FAILED) {
        logging::get("win32")->warn("El gancho de entrada dejó de esperar: {}",
                                    error_text(GetLastError()));
        break;
      }
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    UnhookWindowsHookEx(hook);
    t_hook = nullptr;
  }

  const int kind_;
  const Filter filter_;
  Reporter reporter_;
  UniqueHandle stop_;
  std::promise<DWORD> installed_;
  std::thread thread_;  // last: it starts once everything above exists
};

bool ours(DWORD flags, DWORD injected_flag, ULONG_PTR extra) {
  return (flags & injected_flag) != 0 && extra == INJECTION_TAG;
}

std::optional<MouseButton> button_of(WPARAM message, const MSLLHOOKSTRUCT& m) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return MouseButton::left;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MouseButton::middle;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MouseButton::right;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      switch (HIWORD(m.mouseData)) {
        case XBUTTON1:
          return MouseButton::side1;
        case XBUTTON2:
          return MouseButton::side2;
        default:
          return MouseButton::other;
      }
    default:
      return std::nullopt;  // moves and wheel notches are not clicks
  }
}

bool is_press(WPARAM message) {
  return message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

}  // namespace

std::string key_name(unsigned virtual_key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    return "f" + std::to_string(virtual_key - VK_F1 + 1);
  }
  switch (virtual_key) {
    case VK_INSERT:
      return "insert";
    case VK_PAUSE:
      return "pause";
    case VK_NUMLOCK:
      return "num_lock";
    case VK_SCROLL:
      return "scroll_lock";
    default:
      return "";
  }
}

HookResult Win32Input::hook_keys(std::function<void(const std::string&)> on_key) {
  auto callback = std::make_shared<std::function<void(const std::string&)>>(std::move(on_key));
  return LowLevelHook::install(
      WH_KEYBOARD_LL, "teclado", [callback](WPARAM message, LPARAM record, Reporter& reporter) {
        if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
        const auto& k = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(record);
        if (ours(k.flags, LLKHF_INJECTED, k.dwExtraInfo)) return false;
        reporter.post([callback, name = key_name(k.vkCode)] { (*callback)(name); });
        return false;
      });
}

HookResult Win32Input::hook_clicks(std::function<void(MouseButton, bool)> on_click) {
  auto callback = std::make_shared<std::function<void(MouseButton, bool)>>(std::move(on_click));
  return LowLevelHook::install(
      WH_MOUSE_LL, "ratón", [callback](WPARAM message, LPARAM record, Reporter& reporter) {
        const auto& m = *reinterpret_cast<const MSLLHOOKSTRUCT*>(record);
        if (ours(m.flags, LLMHF_INJECTED, m.dwExtraInfo)) return false;
        if (const auto button = button_of(message, m)) {
          reporter.post(
              [callback, b = *button, pressed = is_press(message)] { (*callback)(b, pressed); });
        }
        return false;
      });
}

HookResult Win32Input::withhold_side_button(int button, std::function<void()> on_press) {
  if (button != 1 && button != 2) return {nullptr, "botón lateral desconocido"};
  const WORD xbutton = button == 1 ? XBUTTON1 : XBUTTON2;
  auto callback = std::make_shared<std::function<void()>>(std::move(on_press));
  return LowLevelHook::install(
      WH_MOUSE_LL, "ratón", [callback, xbutton](WPARAM message, LPARAM record, Reporter& reporter) {
        if (message != WM_XBUTTONDOWN && message != WM_XBUTTONUP) return false;
        const auto& m = *reinterpret_cast<const MSLLHOOKSTRUCT*>(record);
        if (HIWORD(m.mouseData) != xbutton) return false;  // the other button passes
        if (message == WM_XBUTTONDOWN) reporter.post([callback] { (*callback)(); });
        return true;  // its press and its release reach no other program
      });
}

}  // namespace tavlin::win32
