// What a callback on another thread reported (a hook's keys, a player's sounds), in order,
// safe to read from the test thread while that thread adds to it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace tavlin::test {

template <typename T>
class Seen {
 public:
  void add(T v) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(v));
    added_.notify_all();
  }
  std::vector<T> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::size_t size() const { return items().size(); }
  bool contains(const T& v) const {
    std::lock_guard lock(mutex_);
    return std::find(items_.begin(), items_.end(), v) != items_.end();
  }
  // Waits (bounded) until `v` has been reported.
  bool wait_for(const T& v, double seconds = 5.0) const {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      return std::find(items_.begin(), items_.end(), v) != items_.end();
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<T> items_;
};

}  // namespace tavlin::test
