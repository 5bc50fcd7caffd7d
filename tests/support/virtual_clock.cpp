/*
 * Keeps a monotonic and a wall time that change only on request, all under one mutex and one
 * condition variable. Waiting threads count themselves in sleepers_; each move marks them all as
 * unseen, and each takes itself off in look() when it wakes. Tests therefore call
 * await_sleepers(), then advance(), then await_settled().
 */
#include "support/virtual_clock.h"

#include <chrono>

namespace tavlin::test {

VirtualClock::VirtualClock(wall_time wall, bool blocking_sleeps)
    : wall_(wall), blocking_(blocking_sleeps) {}

double VirtualClock::monotonic() {
  std::lock_guard lock(mutex_);
  return mono_;
}

Clock::wall_time VirtualClock::now() {
  std::lock_guard lock(mutex_);
  return wall_;
}

void VirtualClock::sleep_for(double seconds) {
  // Written as a negation so that NaN returns here too.
  if (!(seconds > 0)) return;
  std::unique_lock lock(mutex_);
  slept_ += seconds;
  if (frozen_) return;
  if (!blocking_) {
    mono_ += seconds;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    moved();
    cv_.notify_all();
    return;
  }
  const double until = mono_ + seconds;
  // A thread that starts waiting after a move begins with the current count, so look() does not
  // subtract it from unseen_.
  std::uint64_t seen = moves_;
  ++sleepers_;
  cv_.notify_all();
  cv_.wait(lock, [&] {
    look(seen);
    return mono_ >= until;
  });
  --sleepers_;
}

bool VirtualClock::wait_for(double seconds, CancelToken& token) {
  double deadline = 0;
  {
    std::lock_guard lock(mutex_);
    // The deadline is fixed here: 5 seconds asked at 1000 gives 1005, even if time moves before
    // wait_until() takes the lock.
    deadline = mono_ + (seconds > 0 ? seconds : 0);
  }
  return wait_until(deadline, token);
}

bool VirtualClock::wait_until(double deadline, CancelToken& token) {
  std::unique_lock lock(mutex_);
  const double until = deadline;
  std::uint64_t seen = moves_;
  ++sleepers_;
  // Wakes await_sleepers(), which watches sleepers_.
  cv_.notify_all();
  // The token has no link to this clock: look at it often while waiting.
  for (;;) {
    look(seen);
    if (mono_ >= until || token.cancelled()) break;
    cv_.wait_for(lock, std::chrono::milliseconds(2));
  }
  // look() ran under this same lock, so a leaving thread is never still counted in unseen_.
  --sleepers_;
  cv_.notify_all();
  return !token.cancelled();
}

bool VirtualClock::await_sleepers(int n, double real_seconds) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::duration<double>(real_seconds),
                      [&] { return sleepers_ >= n; });
}

void VirtualClock::advance(double seconds) {
  {
    std::lock_guard lock(mutex_);
    mono_ += seconds;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    moved();
  }
  cv_.notify_all();
}

bool VirtualClock::await_settled(double real_seconds) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::duration<double>(real_seconds),
                      [&] { return unseen_ == 0; });
}

// Both under mutex_: every thread waiting when the time moves has yet to look at it.
void VirtualClock::moved() {
  ++moves_;
  unseen_ = sleepers_;
}

void VirtualClock::look(std::uint64_t& seen) {
  if (seen == moves_) return;
  seen = moves_;
  // The last thread to look wakes await_settled().
  if (unseen_ > 0 && --unseen_ == 0) cv_.notify_all();
}

void VirtualClock::set_frozen(bool frozen) {
  std::lock_guard lock(mutex_);
  frozen_ = frozen;
}

void VirtualClock::set_wall(wall_time wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

double VirtualClock::slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

int VirtualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

}  // namespace tavlin::test
