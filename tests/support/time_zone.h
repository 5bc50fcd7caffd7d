// Time zones for tests: TZ set for a scope (the C library reads it again on entry and on
// exit) and a local time in the current zone as the clock's wall time.
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class TzGuard {
 public:
  explicit TzGuard(const std::string& zone);
  ~TzGuard();
  TzGuard(const TzGuard&) = delete;
  TzGuard& operator=(const TzGuard&) = delete;

 private:
  std::optional<EnvGuard> env_;
};

// A local time in the current zone (the first one when it repeats).
Clock::wall_time local_time(int y, int mo, int d, int h = 12, int mi = 0, int s = 0);

}  // namespace tavlin::test
