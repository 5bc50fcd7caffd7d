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
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void SystemClock::pause_for(double seconds) {
  if (!(seconds > 0)) return;
  using namespace std::chrono;
  const auto end =
      steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
#ifdef __linux__
  // The kernel lets a sleeper oversleep by its timer slack (50 µs unless told) to batch
  // wake-ups: this thread's sleeps are timed as asked.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  // A sleeping thread wakes a tenth of a millisecond or more late on a busy machine: the
  // sleep ends a little early and the rest is watched for, the processor kept only that
  // long.
  constexpr auto WATCHED = microseconds(400);
  if (seconds > duration<double>(WATCHED).count()) std::this_thread::sleep_until(end - WATCHED);
  while (steady_clock::now() < end) std::this_thread::yield();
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
