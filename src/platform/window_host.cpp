/*
 * Keeps the threading rules of the application window in one place and leaves the window itself to
 * a backend's _impl methods. Work from other threads becomes a function handed to dispatch(),
 * which the backend runs on the GUI thread; present(), close() and both dialogs travel that way. A
 * dialog call blocks its caller on a future until the backend answers or lets go of the answer.
 * handler_mutex_ guards the closing handler and the two once-only flags, and is released before
 * the handler or the backend's loop runs.
 */
#include "platform/window_host.h"

#include <future>
#include <utility>

#include "base/logging.h"

namespace tavlin {
namespace {

// Fulfils the caller's wait exactly once: with the backend's answer, or with nothing when
// the backend drops the answer (dialog gone with the window, a dispatch never run).
class DialogReply {
 public:
  DialogReply() = default;
  ~DialogReply() {
    // Destroying an unfulfilled promise would make the waiting get() throw std::future_error
    // instead of returning nothing.
    if (!answered_) promise_.set_value(std::nullopt);
  }
  DialogReply(const DialogReply&) = delete;
  DialogReply& operator=(const DialogReply&) = delete;

  std::future<std::optional<WindowHost::Path>> future() { return promise_.get_future(); }
  void answer(std::optional<WindowHost::Path> path) {
    // A second set_value would throw, so later answers are ignored.
    if (answered_) return;
    answered_ = true;
    promise_.set_value(std::move(path));
  }

 private:
  std::promise<std::optional<WindowHost::Path>> promise_;
  bool answered_ = false;
};

bool is_pattern_separator(char c) {
  return c == ';' || c == ' ' || c == '\t' || c == ',';
}

}  // namespace

FileFilter FileFilter::parse(const std::string& text) {
  FileFilter filter{text, {}};
  // The last parentheses count, so a label may hold others before them. "JSON (*.json)" has them
  // at 5 and 12, which leaves the six characters "*.json"; with none, or in the wrong order, the
  // filter keeps its label and no patterns.
  const auto open = text.rfind('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return filter;
  const std::string inside = text.substr(open + 1, close - open - 1);
  std::string current;
  for (const char c : inside) {
    if (is_pattern_separator(c)) {
      if (!current.empty()) filter.patterns.push_back(std::move(current));
      // A moved-from string has an unspecified value; clearing it gives the next pattern an empty
      // start.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) filter.patterns.push_back(std::move(current));
  return filter;
}

WindowHost::WindowHost() : gui_thread_(std::this_thread::get_id()) {}

void WindowHost::run() {
  if (!on_gui_thread()) {
    logging::get("window")->error("El bucle de la ventana solo corre en el hilo que la creó");
    return;
  }
  {
    // Held only for the flag: run_impl() lasts as long as the window, and notify_closing() takes
    // the same mutex.
    std::lock_guard lock(handler_mutex_);
    if (ran_) return;
    ran_ = true;
  }
  run_impl();
}

void WindowHost::dispatch(std::function<void()> fn) {
  if (fn) dispatch_impl(std::move(fn));
}

void WindowHost::present() {
  dispatch([this] { present_impl(); });
}

void WindowHost::close() {
  dispatch([this] { close_impl(); });
}

void WindowHost::set_closing_handler(std::function<void()> handler) {
  std::lock_guard lock(handler_mutex_);
  closing_handler_ = std::move(handler);
}

void WindowHost::notify_closing() {
  std::function<void()> handler;
  {
    std::lock_guard lock(handler_mutex_);
    if (closing_notified_) return;
    closing_notified_ = true;
    // Moved out so that it runs unlocked and may itself call set_closing_handler().
    handler = std::move(closing_handler_);
  }
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    logging::log_error(logging::get("window"), spdlog::level::err, "Falló el cierre de la ventana",
                       e);
  }
}

std::optional<WindowHost::Path> WindowHost::save_file_dialog(const std::string& title,
                                                             const std::string& default_name,
                                                             const std::string& filter) {
  return wait_for_dialog(
      [this, title, default_name, filter = FileFilter::parse(filter)](Answer answer) {
        save_dialog_impl(title, default_name, filter, std::move(answer));
      });
}

std::optional<WindowHost::Path> WindowHost::open_file_dialog(const std::string& title,
                                                             const std::string& filter) {
  return wait_for_dialog([this, title, filter = FileFilter::parse(filter)](Answer answer) {
    open_dialog_impl(title, filter, std::move(answer));
  });
}

std::optional<WindowHost::Path> WindowHost::wait_for_dialog(std::function<void(Answer)> show) {
  if (on_gui_thread()) {
    // The answer arrives through the GUI thread's own loop, which a wait here would stop.
    logging::get("window")->warn("Diálogo pedido desde el hilo de la ventana; no se muestra");
    return std::nullopt;
  }
  // Shared because std::function needs copyable captures and a promise is not. The waiting thread
  // moves its own reference away below; if it kept one, a dropped dispatch would never destroy the
  // reply and get() would wait forever.
  auto reply = std::make_shared<DialogReply>();
  auto answered = reply->future();
  dispatch([show = std::move(show), reply = std::move(reply)]() mutable {
    show([reply = std::move(reply)](std::optional<Path> path) { reply->answer(std::move(path)); });
  });
  return answered.get();
}

}  // namespace tavlin
