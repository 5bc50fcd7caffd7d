// The application window that shows the page: the composition root opens it and runs its
// loop on the main thread; the bridge uses its file dialogs and the self-update closes it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavlin {

// The window every backend opens.
inline constexpr std::string_view WINDOW_TITLE = "Tavlin";
inline constexpr int WINDOW_WIDTH = 1240;
inline constexpr int WINDOW_HEIGHT = 820;
inline constexpr int WINDOW_MIN_WIDTH = 940;
inline constexpr int WINDOW_MIN_HEIGHT = 640;
inline constexpr std::string_view WINDOW_BACKGROUND = "#0A0B0F";  // shown before the page paints

// One file-type choice of a dialog, read from its display text: "JSON (*.json)" is the
// label "JSON (*.json)" with the pattern "*.json"; patterns inside the parentheses are
// separated by ";" or blanks. A text without patterns matches every file.
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;

  static FileFilter parse(const std::string& text);
};

// Public operations are non-virtual and call one backend step each, so the rules below
// hold for every backend. Every operation except run() may be called from any thread.
class WindowHost {
 public:
  using Path = std::filesystem::path;
  using Answer = std::function<void(std::optional<Path>)>;

  WindowHost();
  virtual ~WindowHost() = default;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Shows the window and runs its event loop until the window has closed. Only on the
  // thread that created the host (the GUI thread); once.
  void run();

  // Runs `fn` on the GUI thread, in the order of the calls; before run() it waits for the
  // loop. After the window has closed `fn` is dropped without running.
  void dispatch(std::function<void()> fn);

  // Brings the window to the front (a second start of the program asks for it).
  void present();

  // Closes the window as the user would: the closing handler runs, then run() returns.
  void close();

  // Runs on the GUI thread when the window is about to go, once, whichever way it closes.
  void set_closing_handler(std::function<void()> handler);

  // Native dialogs; the chosen path, or nothing when the user cancelled (or the window
  // went meanwhile). They wait for the user, so they are meant for threads other than the
  // GUI thread; called on the GUI thread they answer nothing at once.
  std::optional<Path> save_file_dialog(const std::string& title, const std::string& default_name,
                                       const std::string& filter);
  std::optional<Path> open_file_dialog(const std::string& title, const std::string& filter);

 protected:
  // Backends call this when the window is about to go; the handler runs the first time.
  void notify_closing();
  bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread_; }

  virtual void run_impl() = 0;
  virtual void dispatch_impl(std::function<void()> fn) = 0;
  virtual void present_impl() = 0;  // on the GUI thread
  virtual void close_impl() = 0;    // on the GUI thread
  // On the GUI thread; `answer` is called at most once, on the GUI thread. Dropping it
  // without a call answers nothing (cancel).
  virtual void save_dialog_impl(const std::string& title, const std::string& default_name,
                                const FileFilter& filter, Answer answer) = 0;
  virtual void open_dialog_impl(const std::string& title, const FileFilter& filter,
                                Answer answer) = 0;

 private:
  std::optional<Path> wait_for_dialog(std::function<void(Answer)> show);

  const std::thread::id gui_thread_;
  std::mutex handler_mutex_;
  std::function<void()> closing_handler_;
  bool closing_notified_ = false;
  bool ran_ = false;
};

}  // namespace tavlin
