// A desktop for engine tests: it records every synthetic event and plays a focused text
// box the way X's composer behaves (typing and paste insert, Ctrl+A selects everything,
// Shift+Enter is a new line, Enter sends a non-empty box), so tests check what the box
// held and what was sent. The clipboard, the window title and the input facility can be
// told to fail, and the keyboard to garble some characters; the input facility lets a test
// press the installed trigger.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace tavlin::test {

class FakeDesktop {
 public:
  FakeDesktop();

  // The services to hand to the engine (they share this object's state).
  Desktop desktop();

  // ---- the text box
  std::string box() const;                  // what the box holds now
  std::vector<std::string> sent() const;    // every message sent, oldest first
  std::vector<std::string> events() const;  // "[Ctrl+V]", "[Enter]", "type:x", ...
  std::size_t count_event(const std::string& e) const;
  void clear_events();
  void clear_box();  // what a send stopped short of sending

  // ---- the keyboard
  // Characters the keyboard cannot type exactly (none unless told): typed anyway, one lands
  // in the box as U+FFFD, as Chromium on Wayland garbles a typed emoji.
  void set_untypable(std::function<bool(char32_t)> untypable);

  // ---- the clipboard
  enum class clipboard_mode { normal, unavailable, write_fails, never_confirms, unreadable };
  void set_clipboard_mode(clipboard_mode m);
  std::string clipboard() const;

  // ---- the window in front; nullopt: the title cannot be read
  void set_title(std::optional<std::string> title);
  // Titles answered one per read; the last one stays.
  void set_titles(std::vector<std::optional<std::string>> titles);

  // ---- the input facility
  void set_input_available(bool available);
  void refuse_withhold(std::string error);  // the next grabs fail (another program has it)
  int hooks_installed() const;              // hooks alive now
  int max_hooks_at_once() const;
  // Simulates the user: each returns false when no hook of that kind listens.
  bool press_key(const std::string& name);
  bool click(MouseButton button);      // press and release
  bool press_side_button(int button);  // a withheld press: true when withheld
  // Called by the keyboard before each synthetic event (to run code mid-send).
  void on_event(std::function<void(const std::string&)> hook);

  struct state;

 private:
  std::shared_ptr<state> s_;
};

}  // namespace tavlin::test
