/*
 * Keeps admission times in order, so an attempt need only drop the expired ones from the front
 * before it counts the rest.
 */
#include "engine/rate_limiter.h"

namespace tavlin {

RateLimiter::RateLimiter(Clock& clock, std::int64_t max_calls, double window_seconds)
    : clock_(clock), max_calls_(max_calls), window_(window_seconds) {}

bool RateLimiter::allow() {
  const double now = clock_.monotonic();
  // An admission exactly one window old no longer counts.
  while (!admissions_.empty() && !(now - admissions_.front() < window_)) admissions_.pop_front();
  // With a limit of zero or below, every attempt is refused.
  if (static_cast<std::int64_t>(admissions_.size()) >= max_calls_) return false;
  admissions_.push_back(now);
  return true;
}

void RateLimiter::reset() {
  admissions_.clear();
}

}  // namespace tavlin
