// Typing on GNOME and KDE through the RemoteDesktop portal: one session for the life of the
// program, with a keyboard. The user's consent is asked once; the restore token the portal
// hands back is kept in a private file and offered at the next start, so the dialog does
// not come again (a refused or stale token makes the portal ask anew). The session is asked
// for on a thread of its own: the start goes on, and the keyboard reads unavailable until
// the user has answered. Keys go as keysyms, which the compositor looks up in the user's
// layout and drops when it is not there: can_type() reads that layout, and the engine
// pastes what it does not hold.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace tavlin::wl {

struct PortalOptions {
  // Where the restore token is kept; empty: consent is not remembered.
  std::filesystem::path token_file;
  // The longest wait for a reply of the portal, and for the user's answer to the dialog.
  std::chrono::milliseconds reply_timeout{5000};
  std::chrono::milliseconds consent_timeout{std::chrono::minutes(15)};
};

// A restore token is kept only when it looks like one: 1 to 256 letters, digits, '-' or '_'.
bool valid_restore_token(std::string_view token);

class PortalKeyboard final : public Keyboard {
 public:
  // Null when the session bus has no RemoteDesktop portal that offers a keyboard.
  static std::shared_ptr<PortalKeyboard> open(const PortalOptions& options);
  ~PortalKeyboard() override;
  PortalKeyboard(const PortalKeyboard&) = delete;
  PortalKeyboard& operator=(const PortalKeyboard&) = delete;

  // True once the user's consent has come and while the session lives.
  bool available() const override;
  // Waits up to `timeout` until the session has started, been refused or failed; answers
  // available().
  bool wait_until_settled(std::chrono::milliseconds timeout) const;
  void key(Key k) override;
  void chord(Key modifier, Key k) override;
  void combo(Key modifier, char32_t c) override;
  void type(char32_t c) override;
  bool can_type(char32_t c) const override;

  struct State;

 private:
  explicit PortalKeyboard(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::wl
