// Measures, under Wine (or Windows), the time from a trigger key press to the first event
// that the Win32 keyboard injects in answer: a stand-in user presses F8 through SendInput,
// the key hook's callback presses Ctrl at once (as a send with every pause at zero would),
// and an observer's own low-level hook sees both. Prints percentiles; not a test.
// Usage: tavlin_trigger_latency.exe [presses]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/win32_desktop.h"

namespace {

using steady = std::chrono::steady_clock;

// What the observer's hook saw, in order: F8 presses and Ctrl presses with their times.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<DWORD, steady::time_point>> presses;
};
Seen* seen = nullptr;  // for the hook procedure, which takes no context

LRESULT CALLBACK observe(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if (key->vkCode == VK_F8 || key->vkCode == VK_LCONTROL || key->vkCode == VK_CONTROL) {
      const auto now = steady::now();
      {
        std::lock_guard lock(seen->mutex);
        seen->presses.emplace_back(key->vkCode == VK_F8 ? VK_F8 : VK_CONTROL, now);
      }
      seen->changed.notify_all();
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

void press(WORD vk) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  Seen state;
  seen = &state;

  // The observer's hook on a thread of its own with its message loop, installed before the
  // program's, so that it sees the trigger as the system delivers it.
  std::atomic<DWORD> observer_thread{0};
  std::atomic<bool> observer_ready{false};
  std::thread observer([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, observe, GetModuleHandleW(nullptr), 0);
    observer_thread = GetCurrentThreadId();
    observer_ready = hook != nullptr;
    state.changed.notify_all();
    while (hook && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
  });
  {
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, std::chrono::seconds(5), [&] { return observer_thread != 0; });
  }
  if (!observer_ready) {
    std::fprintf(stderr, "sin gancho del observador\n");
    if (observer_thread) PostThreadMessageW(observer_thread, WM_QUIT, 0, 0);
    observer.join();
    return 1;
  }

  const tavlin::Desktop desktop = tavlin::windows_desktop();
  auto keyboard = desktop.keyboard;
  tavlin::HookResult hook = desktop.input->hook_keys([&](const std::string& name) {
    if (name == "f8") keyboard->key(tavlin::Key::ctrl);
  });
  if (!hook.hook) {
    std::fprintf(stderr, "sin gancho: %s\n", hook.error.c_str());
    PostThreadMessageW(observer_thread, WM_QUIT, 0, 0);
    observer.join();
    return 1;
  }

  std::vector<double> samples;
  int lost = 0;
  for (int i = 0; i < presses; ++i) {
    {
      std::lock_guard lock(state.mutex);
      state.presses.clear();
    }
    press(VK_F8);
    std::unique_lock lock(state.mutex);
    // The trigger, then the first injected Ctrl after it.
    const bool answered = state.changed.wait_for(lock, std::chrono::seconds(2), [&] {
      bool trigger = false;
      for (const auto& [vk, at] : state.presses) {
        if (vk == VK_F8) trigger = true;
        if (vk == VK_CONTROL && trigger) return true;
      }
      return false;
    });
    if (!answered) {
      ++lost;
      continue;
    }
    steady::time_point pressed{}, injected{};
    for (const auto& [vk, at] : state.presses) {
      if (vk == VK_F8 && pressed == steady::time_point{}) pressed = at;
      if (vk == VK_CONTROL && pressed != steady::time_point{}) {
        injected = at;
        break;
      }
    }
    samples.push_back(std::chrono::duration<double, std::milli>(injected - pressed).count());
  }
  hook.hook.reset();
  PostThreadMessageW(observer_thread, WM_QUIT, 0, 0);
  observer.join();
  if (samples.empty()) {
    std::fprintf(stderr, "ningún disparo tuvo respuesta (%d perdidos)\n", lost);
    return 1;
  }

  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return samples[std::min(samples.size() - 1,
                            static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
  };
  std::printf("trigger to first injected event, %d presses under Wine (ms):\n", presses);
  std::printf("  min %.3f  p50 %.3f  p90 %.3f  p99 %.3f  max %.3f  lost %d\n", samples.front(),
              at(0.5), at(0.9), at(0.99), samples.back(), lost);
  return 0;
}
