#include "platform/clock.h"

#include <thread>

namespace tavlin {

double SystemClock::monotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock::wall_time SystemClock::now() {
  return std::chrono::system_clock::now();
}

void SystemClock::sleep_for(double seconds) {
  if (!(seconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::tm local_tm(Clock::wall_time t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm out{};
  localtime_r(&tt, &out);
  return out;
}

std::string local_date(Clock::wall_time t) {
  const std::tm tm = local_tm(t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace tavlin
