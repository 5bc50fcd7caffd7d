// The sliding-window rate limiter the gate asks before it admits a send: at most
// `max_calls` admissions within any `window` seconds of the monotonic clock.
// No lock of its own: the engine calls it under its lock.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/clock.h"

namespace tavlin {

class RateLimiter {
 public:
  explicit RateLimiter(Clock& clock, std::int64_t max_calls = 10, double window_seconds = 60.0);

  // True, and the admission recorded, when fewer than max_calls admissions are younger
  // than the window; a refused attempt is not recorded.
  bool allow();
  void reset();

  std::int64_t max_calls() const { return max_calls_; }
  double window() const { return window_; }

 private:
  Clock& clock_;
  std::int64_t max_calls_;
  double window_;
  std::deque<double> admissions_;  // oldest first
};

}  // namespace tavlin
