#include "platform/clock.h"

#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/locale.h"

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
#ifdef __linux__
  // The kernel may let a sleeping thread oversleep by its timer slack (50 µs unless told)
  // to batch wake-ups; a pause of the send is timed to the microsecond instead.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool SystemClock::wait_for(double seconds, CancelToken& token) {
  std::unique_lock lock(token.mutex_);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  return !token.cv_.wait_until(lock, deadline, [&] { return token.cancelled(); });
}

std::tm local_tm(Clock::wall_time t) {
  // An instant the C library cannot represent has no local date: the zero date stands in.
  return local_time(std::chrono::system_clock::to_time_t(t)).value_or(std::tm{});
}

std::string local_date(Clock::wall_time t) {
  const std::tm tm = local_tm(t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace tavlin
