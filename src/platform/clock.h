// The one clock of the system: a monotonic clock for the gate, the rate limiter and the
// cool-down, local wall-clock time for schedules, dates and placeholders, and sleeps.
// Everything that waits or reads time takes a Clock&, so tests run in virtual time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace tavlin {

// Ends a timer's wait at once from another thread (a cancelled cool-down, a stopping job).
class CancelToken {
 public:
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    cv_.notify_all();
  }
  bool cancelled() const { return cancelled_.load(); }

 private:
  friend class SystemClock;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> cancelled_{false};
};

class Clock {
 public:
  using wall_time = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  // Seconds on a clock that never goes back.
  virtual double monotonic() = 0;
  // The current wall-clock time.
  virtual wall_time now() = 0;
  // A pause of the caller; a duration of zero or less returns at once.
  virtual void sleep_for(double seconds) = 0;
  // The same, ended closely on time: for the send's pacing pauses, whose every overslept
  // fraction of a millisecond the user waits for too.
  virtual void pause_for(double seconds) { sleep_for(seconds); }
  // A timer's wait: true when the time has passed, false as soon as `token` is cancelled.
  virtual bool wait_for(double seconds, CancelToken& token) = 0;
  // The same until the monotonic clock reads `deadline` (a timer set before its thread ran).
  virtual bool wait_until(double deadline, CancelToken& token) {
    return wait_for(deadline - monotonic(), token);
  }
};

// The real clock.
class SystemClock final : public Clock {
 public:
  double monotonic() override;
  wall_time now() override;
  void sleep_for(double seconds) override;
  void pause_for(double seconds) override;
  bool wait_for(double seconds, CancelToken& token) override;
};

// Local broken-down time of a wall-clock instant (the user's time zone).
std::tm local_tm(Clock::wall_time t);

// The local calendar date of `t` as "YYYY-MM-DD".
std::string local_date(Clock::wall_time t);

}  // namespace tavlin
