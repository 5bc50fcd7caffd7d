// How the desktop's binding of the trigger key as a shortcut of Tavlin's stands now: the input
// facility writes it as the desktop answers, the page reads it to know whether the desktop's
// own shortcut running `tavlin --trigger` is still needed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace tavlin {

class ShortcutBinding {
 public:
  // pending: no key bound yet, or one being bound; bound: the desktop presses it for us;
  // failed: the desktop refused it, answered an error or did not answer; gone: once bound,
  // the desktop closed the binding or left.
  enum class State { pending, bound, failed, gone };

  // A new attempt (or the end of the last): pending, and the earlier attempts' late news
  // ignored. Answers the attempt's number for settle().
  std::uint64_t begin() {
    const std::lock_guard lock(mutex_);
    state_ = State::pending;
    return ++attempt_;
  }
  // The outcome of attempt `attempt`, unless a later one has begun since.
  void settle(std::uint64_t attempt, State state) {
    const std::lock_guard lock(mutex_);
    if (attempt == attempt_) state_ = state;
  }
  State state() const {
    const std::lock_guard lock(mutex_);
    return state_;
  }
  // The state's name as the page reads it ("bound").
  std::string key() const {
    switch (state()) {
      case State::bound:
        return "bound";
      case State::failed:
        return "failed";
      case State::gone:
        return "gone";
      case State::pending:
        break;
    }
    return "pending";
  }

 private:
  mutable std::mutex mutex_;
  State state_ = State::pending;
  std::uint64_t attempt_ = 0;
};

}  // namespace tavlin
