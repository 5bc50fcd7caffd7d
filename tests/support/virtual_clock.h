// A clock in virtual time. A pause (sleep_for) advances the time at once, so engine
// pauses pass without waiting; a timer (wait_for) waits until the time reaches its
// deadline, moved by advance() or by other threads' pauses, or until it is cancelled,
// so a test steps cool-downs and polls by moving the clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace tavlin::test {

class VirtualClock final : public Clock {
 public:
  // `wall` is the wall-clock start (local time follows TZ); sleeps advance time by
  // themselves unless `blocking_sleeps`.
  explicit VirtualClock(wall_time wall = wall_time{}, bool blocking_sleeps = false);

  double monotonic() override;
  wall_time now() override;
  void sleep_for(double seconds) override;
  bool wait_for(double seconds, CancelToken& token) override;
  bool wait_until(double deadline, CancelToken& token) override;

  // Moves both clocks forward and wakes sleepers whose time has come.
  void advance(double seconds);
  void set_wall(wall_time wall);
  // Frozen: pauses are counted but do not move the time, so a test sets every instant.
  void set_frozen(bool frozen);
  // Total time slept through sleep_for.
  double slept() const;
  // Number of threads now waiting in a blocking sleep or a timer.
  int sleepers() const;
  // Waits (in real time, bounded) until `n` threads wait in a timer; false on time-out.
  bool await_sleepers(int n, double real_seconds = 10.0) const;
  // Waits (in real time, bounded) until every thread waiting in a timer or a blocking
  // sleep has looked at the time since it last moved: one still waiting then stays until
  // the time moves again, one that was due has left. False on time-out.
  bool await_settled(double real_seconds = 10.0) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  double mono_ = 1000.0;
  wall_time wall_;
  double slept_ = 0;
  int sleepers_ = 0;
  std::uint64_t moves_ = 0;  // how often the time moved
  int unseen_ = 0;           // waiting threads that have not looked since it last moved
  void moved();
  void look(std::uint64_t& seen);
  bool blocking_;
  bool frozen_ = false;
};

}  // namespace tavlin::test
