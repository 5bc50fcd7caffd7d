#include "platform/locale.h"

#include <cerrno>

namespace tavlin {

// mktime is the same on every system; only the other direction differs.
std::optional<std::time_t> from_local_time(std::tm tm) {
  // -1 is also one second before the epoch: only errno tells a failure.
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return t;
}

}  // namespace tavlin
