// The Linux application window: a GTK 3 window with a WebKitGTK web view that shows the
// bridge's loopback page. The composition root creates it on the main thread and runs it.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/window_host.h"

// The toolkit's own types, kept out of the includers' way.
typedef struct _GtkWidget GtkWidget;
typedef struct _GMainLoop GMainLoop;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tavlin {

struct GtkWindowOptions {
  // The bridge's start address, "http://127.0.0.1:<port>/#token=...". Only its origin
  // (scheme, host and port) may be shown in the window.
  std::string start_url;
  // The persistent web-view profile (the data folder's "webview"); created when missing.
  // Empty, or a folder that cannot be created: WebKit's own default location.
  std::filesystem::path storage_dir;
  // Where a link the user follows out of the page goes (the default browser); may be null.
  std::shared_ptr<DesktopServices> desktop;
};

// "scheme://host:port" of an http or https address, lower-cased, with the scheme's default
// port filled in; empty for every other address (about:, data:, file:, a broken text).
std::string web_origin(const std::string& url);

class GtkWindowHost final : public WindowHost {
 public:
  // Opens the toolkit on the calling thread (the future GUI thread) and builds the window;
  // nothing when there is no display to open.
  static std::unique_ptr<GtkWindowHost> create(GtkWindowOptions options);
  ~GtkWindowHost() override;

 protected:
  void run_impl() override;
  void dispatch_impl(std::function<void()> fn) override;
  void present_impl() override;
  void close_impl() override;
  void save_dialog_impl(const std::string& title, const std::string& default_name,
                        const FileFilter& filter, Answer answer) override;
  void open_dialog_impl(const std::string& title, const FileFilter& filter, Answer answer) override;

 private:
  struct Dialog;
  struct Signals;  // the toolkit's callbacks
  explicit GtkWindowHost(GtkWindowOptions options);
  void build();
  void show_dialog(int action, const std::string& title, const std::string& default_name,
                   const FileFilter& filter, Answer answer);
  void finish_dialog(Dialog* dialog, std::optional<Path> path);
  void window_destroyed();
  void drain();
  // Decides a navigation of the page; true when it may go ahead.
  bool allow_navigation(const std::string& uri, bool new_window, bool user_gesture);

  GtkWindowOptions options_;
  std::string origin_;
  WebKitWebContext* context_ = nullptr;  // owned (one reference)
  GtkWidget* window_ = nullptr;          // owned by the toolkit while shown; null once gone
  WebKitWebView* view_ = nullptr;        // a child of window_
  GMainLoop* loop_ = nullptr;            // owned
  std::vector<std::unique_ptr<Dialog>> dialogs_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned idle_source_ = 0;  // the scheduled drain, 0 when none
  bool stopped_ = false;      // the loop has ended: dispatches are dropped
};

}  // namespace tavlin
