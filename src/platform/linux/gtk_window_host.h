// The Linux application window: a GTK 3 window with a WebKitGTK web view that shows the
// bridge's loopback page. The composition root creates it on the main thread and runs it.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/linux/gtk_loop_host.h"
#include "platform/linux/software_rendering.h"

// The toolkit's own types, kept out of the includers' way.
typedef struct _GtkWidget GtkWidget;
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

class GtkWindowHost final : public GtkLoopHost {
 public:
  // Opens the toolkit on the calling thread (the future GUI thread) and builds the window;
  // nothing when there is no display to open.
  static std::unique_ptr<GtkWindowHost> create(GtkWindowOptions options);
  ~GtkWindowHost() override;

 protected:
  void run_impl() override;
  void present_impl() override;
  void close_impl() override;
  GtkWindow* dialog_parent() const override;

 private:
  struct Signals;  // the toolkit's callbacks
  GtkWindowHost(GtkWindowOptions options, std::chrono::steady_clock::time_point created,
                std::future<std::string> page_fonts);
  void build();
  void window_destroyed();
  // Decides a navigation of the page; true when it may go ahead.
  bool allow_navigation(const std::string& uri, bool new_window, bool user_gesture);
  // Notes when a step of the window's start came; once the page has loaded, one debug line
  // says where the start's time went.
  void start_step(const char* name);
  void page_loaded();
  // Gives the page the shorter font lists found meanwhile, before it is asked for.
  void use_page_fonts();

  GtkWindowOptions options_;
  std::string origin_;
  WebKitWebContext* context_ = nullptr;  // owned (one reference)
  GtkWidget* window_ = nullptr;          // owned by the toolkit while shown; null once gone
  WebKitWebView* view_ = nullptr;        // a child of window_
  const std::chrono::steady_clock::time_point created_;      // create() called
  std::vector<std::pair<const char*, double>> start_steps_;  // ms since created_
  bool start_told_ = false;
  std::future<std::string> page_fonts_;  // the user style sheet for the page's fonts, or ""
};

}  // namespace tavlin
