/*
 * Runs each body on its own thread and keeps the thread in a list until it is joined; one mutex
 * guards the list and the done marks.
 */
#include "base/thread_set.h"

#include <system_error>

namespace tavlin {

bool ThreadSet::spawn(std::function<void()> body) {
  std::list<entry> finished;
  std::lock_guard lock(mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), threads_, it);
    it = next;
  }
  threads_.emplace_back();
  // A list iterator survives splices and the removal of other entries, so the thread can mark its
  // own entry through it. Setting done needs the mutex, which spawn holds until the thread object
  // is stored.
  auto self = std::prev(threads_.end());
  try {
    self->thread = std::thread([this, self, body = std::move(body)] {
      body();
      std::lock_guard done_lock(mutex_);
      self->done = true;
    });
  } catch (const std::system_error&) {
    threads_.erase(self);
    return false;
  }
  for (auto& f : finished) f.thread.join();  // already ended: returns at once
  return true;
}

void ThreadSet::join_all() {
  // Joining is done outside the lock, because ending threads need it to set done; the loop then
  // looks again for threads started meanwhile.
  for (;;) {
    std::list<entry> batch;
    {
      std::lock_guard lock(mutex_);
      if (threads_.empty()) return;
      batch.splice(batch.end(), threads_);
    }
    for (auto& e : batch) {
      if (e.thread.joinable() && e.thread.get_id() != std::this_thread::get_id())
        e.thread.join();
      else if (e.thread.joinable())
        e.thread.detach();
    }
  }
}

}  // namespace tavlin
