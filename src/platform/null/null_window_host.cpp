#include "platform/null/null_window_host.h"

#include <optional>
#include <utility>

namespace tavlin {

NullWindowHost::~NullWindowHost() {
  // Whatever is still queued is dropped here, outside the lock: a dialog's waiting caller
  // then gets its cancel.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
}

void NullWindowHost::run_impl() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (closed_) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

void NullWindowHost::dispatch_impl(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      queue_.push_back(std::move(fn));
      wake_.notify_one();
      return;
    }
  }
  // Dropped after the window has gone; destroyed outside the lock.
  fn = nullptr;
}

void NullWindowHost::close_impl() {
  notify_closing();
  std::lock_guard lock(mutex_);
  closed_ = true;
  wake_.notify_one();
}

void NullWindowHost::save_dialog_impl(const std::string&, const std::string&, const FileFilter&,
                                      Answer answer) {
  answer(std::nullopt);
}

void NullWindowHost::open_dialog_impl(const std::string&, const FileFilter&, Answer answer) {
  answer(std::nullopt);
}

}  // namespace tavlin
