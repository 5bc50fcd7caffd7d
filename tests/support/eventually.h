// Waits in real time, within a bound, for a condition that background threads or another
// process make true. Never a pause: a test asserts on the answer.
#pragma once

#include <chrono>
#include <thread>

namespace tavlin::test {

// Polls `ready` until it holds (true) or `seconds` have passed (false).
template <class Pred>
bool eventually(Pred&& ready, double seconds = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tavlin::test
