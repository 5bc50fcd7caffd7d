// A window host without a window, for a program that only serves its page (no display,
// or the page shown elsewhere): run() is a plain loop that runs what is dispatched until
// close(); dialogs answer cancel and present() does nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/window_host.h"

namespace tavlin {

class NullWindowHost final : public WindowHost {
 public:
  NullWindowHost() = default;
  ~NullWindowHost() override;

 protected:
  void run_impl() override;
  void dispatch_impl(std::function<void()> fn) override;
  void present_impl() override {}
  void close_impl() override;
  void save_dialog_impl(const std::string&, const std::string&, const FileFilter&,
                        Answer answer) override;
  void open_dialog_impl(const std::string&, const FileFilter&, Answer answer) override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

}  // namespace tavlin
