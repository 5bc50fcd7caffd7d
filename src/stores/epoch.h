// Time as both databases store it: whole seconds since the Unix epoch. Used by the
// statistics store and the growth store when they stamp a row.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/clock.h"

namespace tavlin {

// Whole seconds of a wall-clock instant (rounded down).
inline std::int64_t epoch_seconds(Clock::wall_time t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A time given in seconds, cut to whole seconds (toward zero). A value that is not a
// finite number within the stored range is refused with std::out_of_range.
inline std::int64_t whole_seconds(double ts) {
  // 2^63 is exactly representable; anything at or past it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (!std::isfinite(ts) || ts >= limit || ts < -limit) {
    throw std::out_of_range("marca de tiempo fuera de rango");
  }
  return static_cast<std::int64_t>(std::trunc(ts));
}

// `ts` cut to whole seconds, or the clock's current time when none is given.
inline std::int64_t stamp_or_now(std::optional<double> ts, Clock& clock) {
  return ts ? whole_seconds(*ts) : epoch_seconds(clock.now());
}

}  // namespace tavlin
