// Short-lived background threads that their owner may start from any thread (one send
// worker per admitted trigger, a gate per withheld button press, a cool-down timer) and
// joins all at once when it goes away, so none can touch a destroyed owner.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace tavlin {

class ThreadSet {
 public:
  ThreadSet() = default;
  ~ThreadSet() { join_all(); }
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Starts `body` on a new thread; threads that have ended are reaped here. False when
  // no thread could be started.
  bool spawn(std::function<void()> body);

  // Waits for every thread, also those started meanwhile by the threads themselves.
  void join_all();

 private:
  struct entry {
    std::thread thread;
    bool done = false;
  };
  std::mutex mutex_;
  std::list<entry> threads_;
};

}  // namespace tavlin
