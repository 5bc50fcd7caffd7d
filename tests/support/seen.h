// What a callback on another thread reported (a hook's keys, a player's sounds), in order,
// safe to read from the test thread while that thread adds to it.
#pragma once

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
  }
  std::vector<T> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::size_t size() const { return items().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace tavlin::test
