/*
 * Turns local calendar fields into wall time, under a TZ value held for a scope.
 */
#include "support/time_zone.h"

#include <ctime>

namespace tavlin::test {

TzGuard::TzGuard(const std::string& zone) : env_(std::in_place, "TZ", zone) {
  tzset();
}

TzGuard::~TzGuard() {
  // The old TZ must be back before tzset(), or the C library would reread the test's zone.
  env_.reset();
  tzset();
}

Clock::wall_time local_time(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace tavlin::test
