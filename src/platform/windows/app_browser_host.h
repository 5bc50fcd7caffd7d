// The Windows application window: Edge (else Chrome) in app mode over the bridge's loopback
// page, since no web-view SDK can be built against here. The browser gets the private start
// file, never the address with its token, on its command line; it runs in a Job object that
// kills it when the host goes, and its life is the window's: run() returns when it ends.
#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_host.h"
#include "platform/windows/handle.h"

namespace tavlin::win32 {

// Edge, then Chrome: the first found in the App Paths of the registry (the user's, then the
// machine's) or in their usual installation folders; nothing when neither is installed.
std::optional<std::filesystem::path> find_app_browser();

// "file:///C:/..." for a local file, every byte outside the unreserved characters and "/"
// and ":" percent-encoded from UTF-8.
std::string file_url(const std::filesystem::path& file);

// The browser's arguments: the start file in app mode, its own profile folder, no first-run
// pages, the window's size.
std::vector<std::string> app_browser_arguments(const std::filesystem::path& start_file,
                                               const std::filesystem::path& profile_dir);

class AppBrowserHost final : public WindowHost {
 public:
  // Starts `browser` with app_browser_arguments on the calling thread (the GUI thread);
  // nothing, logged, when it could not be started.
  static std::unique_ptr<AppBrowserHost> start(const std::filesystem::path& browser,
                                               const std::filesystem::path& start_file,
                                               const std::filesystem::path& profile_dir);
  ~AppBrowserHost() override;

  // The browser's processes (the one started and those it started), for tests and present.
  std::vector<DWORD> process_ids() const;

 protected:
  void run_impl() override;
  void dispatch_impl(std::function<void()> fn) override;
  void present_impl() override;
  void close_impl() override;
  void save_dialog_impl(const std::string& title, const std::string& default_name,
                        const FileFilter& filter, Answer answer) override;
  void open_dialog_impl(const std::string& title, const FileFilter& filter, Answer answer) override;

 private:
  AppBrowserHost(UniqueHandle job, UniqueHandle process);
  // The browser's visible top-level windows, the first one the main window.
  std::vector<HWND> windows() const;
  void drain();

  UniqueHandle job_;
  UniqueHandle process_;
  UniqueHandle wake_;  // set when the queue has work
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;  // the loop has ended: dispatches are dropped
  bool closing_ = false;  // on the GUI thread: a close was asked for
};

}  // namespace tavlin::win32
