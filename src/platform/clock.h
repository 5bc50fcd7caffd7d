// The one clock of the system: a monotonic clock for the gate, the rate limiter and the
// cool-down, local wall-clock time for schedules, dates and placeholders, and sleeps.
// Everything that waits or reads time takes a Clock&, so tests run in virtual time.
#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace tavlin {

class Clock {
 public:
  using wall_time = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  // Seconds on a clock that never goes back.
  virtual double monotonic() = 0;
  // The current wall-clock time.
  virtual wall_time now() = 0;
  // Sleeps; a duration of zero or less returns at once.
  virtual void sleep_for(double seconds) = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  double monotonic() override;
  wall_time now() override;
  void sleep_for(double seconds) override;
};

// Local broken-down time of a wall-clock instant (the user's time zone).
std::tm local_tm(Clock::wall_time t);

// The local calendar date of `t` as "YYYY-MM-DD".
std::string local_date(Clock::wall_time t);

}  // namespace tavlin
