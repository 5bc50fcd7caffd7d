// The active window's caption on KDE Plasma, asked of KWin each time through its scripting
// interface on the session bus: a small script of ours, written to a folder only we can
// read, is loaded and run, and reports the caption back to an object of ours by callDBus.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wayland/bus_connection.h"
#include "platform/window_title.h"

namespace tavlin::wl {

// The script that reports the active window's caption (empty without one) to
// `destination`'s Report method with `nonce` (KWin 5's workspace.activeClient, KWin 6's
// activeWindow). Both are bus names and hex digits, put in as they are.
std::string caption_script(const std::string& destination, const std::string& nonce);

// A caption cut to `limit` bytes at a character's start.
std::string bounded_caption(const std::string& caption, std::size_t limit);

class KWinWindowTitle final : public WindowTitle {
 public:
  // Nothing when KWin is not on the bus or our folder or object cannot be made.
  // `wait_ms` bounds each question as a whole, the script's report included (unloading
  // the script afterwards has a short bound of its own).
  static std::unique_ptr<KWinWindowTitle> open(std::shared_ptr<BusConnection> bus, int wait_ms);
  ~KWinWindowTitle() override;
  std::optional<std::string> foreground_title() override;

  static constexpr std::size_t MAX_CAPTION = 4096;

 private:
  KWinWindowTitle() = default;
  void on_report(const std::string& sender, GVariant* params);

  std::shared_ptr<BusConnection> bus_;
  std::unique_ptr<BusHandle> object_;
  std::filesystem::path dir_;
  int wait_ms_ = 0;
  std::mutex ask_mutex_;  // one question to KWin at a time

  std::mutex mutex_;
  std::condition_variable reported_;
  std::string kwin_;   // KWin's unique name, the only sender whose report counts
  std::string nonce_;  // the question in flight
  std::optional<std::string> caption_;
};

}  // namespace tavlin::wl
