// The X11 clipboard: the CLIPBOARD selection owned from a connection and thread of its own
// (offering TARGETS, UTF8_STRING, text/plain;charset=utf-8 and STRING) while this object
// lives, and read back from any owner. Built by x11_desktop() for the send sequence.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/linux/x11_connection.h"

namespace tavlin::x11 {

namespace clipboard_state {
class SelectionState;
}

class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard(const std::string& display, std::shared_ptr<Clock> clock);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  bool available() const override;
  bool write(const std::string& text) override;
  // Converts the selection to UTF-8 text, waiting at most a second for its owner.
  std::optional<std::string> read() override;
  std::uint64_t taken() const override;
  void wait_taken_after(std::uint64_t count, double seconds) override;

  struct job;

 private:
  std::shared_ptr<job> post(bool is_write, const std::string& text, bool fresh_time = false);
  void run();
  // Handles the events that have come (under state_mutex_; without waiting for it unless
  // asked) and publishes the answered requests.
  void handle_events(bool wait_for_lock);
  void handle_locked();

  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Connection> conn_;
  Window window_ = None;
  // What the thread keeps between events: used by a caller's write or read too, under
  // state_mutex_ (never held while the thread waits for an event).
  std::mutex state_mutex_;
  std::unique_ptr<clipboard_state::SelectionState> state_;
  WakeFd wake_;
  std::mutex mutex_;
  std::deque<std::shared_ptr<job>> incoming_;
  std::atomic<bool> stop_{false};
  // The text requests of other programs that the thread has answered (changed under the
  // mutex, read without it too).
  mutable std::mutex taken_mutex_;
  std::condition_variable taken_changed_;
  std::atomic<std::uint64_t> taken_{0};
  std::thread thread_;
};

}  // namespace tavlin::x11
