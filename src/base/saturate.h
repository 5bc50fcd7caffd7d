// A double as a 64-bit integer the way the stored numbers read it: truncated toward zero
// and held at the integer's bounds instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavlin {

inline std::int64_t saturate(double d) {
  constexpr auto lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr auto hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (d <= lo) return std::numeric_limits<std::int64_t>::min();
  if (d >= hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace tavlin
