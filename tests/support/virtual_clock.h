// A clock in virtual time: sleeping advances it at once, so engine pauses, cool-downs
// and polls run without waiting. Sleepers may also block until another thread
// advances the time (advance()), for tests that step a background thread.
#pragma once

#include <condition_variable>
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

  // Moves both clocks forward and wakes sleepers whose time has come.
  void advance(double seconds);
  void set_wall(wall_time wall);
  // Total time slept through sleep_for.
  double slept() const;
  // Number of threads now waiting in a blocking sleep.
  int sleepers() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  double mono_ = 1000.0;
  wall_time wall_;
  double slept_ = 0;
  int sleepers_ = 0;
  bool blocking_;
};

}  // namespace tavlin::test
