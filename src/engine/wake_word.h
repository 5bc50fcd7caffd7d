// A counter that one thread sleeps on until another bumps it: the send worker's wake-up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavlin {

// On Linux the standard library waits on the word itself (a futex), so a bump wakes the
// sleeper with no lock to take. Elsewhere GCC 12 emulates the atomic wait with a shared pool,
// which was seen to miss wake-ups under Wine; there a mutex and a condition variable serve.
class WakeWord {
 public:
  std::uint32_t read() const { return word_.load(); }

  // Sleeps while the word still reads `seen`.
  void wait(std::uint32_t seen) {
#if defined(__linux__)
    word_.wait(seen);
#else
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return word_.load() != seen; });
#endif
  }

  void bump_one() {
    bump();
#if defined(__linux__)
    word_.notify_one();
#else
    changed_.notify_one();
#endif
  }

  void bump_all() {
    bump();
#if defined(__linux__)
    word_.notify_all();
#else
    changed_.notify_all();
#endif
  }

 private:
  void bump() {
#if defined(__linux__)
    word_.fetch_add(1);
#else
    std::lock_guard lock(mutex_);
    word_.fetch_add(1);
#endif
  }

  std::atomic<std::uint32_t> word_{0};
#if !defined(__linux__)
  std::mutex mutex_;
  std::condition_variable changed_;
#endif
};

}  // namespace tavlin
