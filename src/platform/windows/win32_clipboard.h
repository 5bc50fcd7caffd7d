// The Windows clipboard's Unicode text (CF_UNICODETEXT), owned by a hidden window of ours
// while the text we wrote is on it, and read back from whichever program owns it. Built by
// windows_desktop() for the send sequence and the bridge.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/windows/message_window.h"

namespace tavlin::win32 {

class Win32Clipboard final : public Clipboard {
 public:
  // `clock` paces the retries while another program holds the clipboard open.
  explicit Win32Clipboard(std::shared_ptr<Clock> clock);

  bool available() const override { return owner_.handle() != nullptr; }
  bool write(const std::string& text) override;
  // The clipboard's text; the empty text when it holds no text at all (an image, nothing).
  std::optional<std::string> read() override;

 private:
  // Opens the clipboard for our window, trying again for a moment while another program
  // has it open; false when it stayed busy.
  bool open();

  std::shared_ptr<Clock> clock_;
  MessageWindow owner_;
  std::mutex mutex_;
};

}  // namespace tavlin::win32
