/*
 * Builds a desktop out of four small objects (keyboard, clipboard, window title, input facility)
 * that share one state through a shared_ptr, guarded by one mutex. Text flows from the clipboard
 * or from typed characters into the box, and Enter moves the box to the sent list. The keyboard
 * logs an event first and changes the box second. The event hook and the trigger callbacks are
 * copied under the lock and run after it is released, so they may call back into the fake.
 * FakeDesktop's own methods read, set up or trigger that same state.
 */
#include "support/fake_desktop.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/utf8.h"

namespace tavlin::test {

struct FakeDesktop::state {
  mutable std::mutex m;
  std::u32string box;
  // Set by Ctrl+A and consumed by the next insertion, which then replaces the text instead of
  // adding to it.
  bool all_selected = false;
  std::vector<std::string> sent;
  std::vector<std::string> events;
  std::function<void(const std::string&)> event_hook;
  std::function<bool(char32_t)> untypable;

  FakeDesktop::clipboard_mode mode = FakeDesktop::clipboard_mode::normal;
  std::string clip;
  // Must hold at least one entry, since foreground_title() reads the front without checking.
  std::vector<std::optional<std::string>> titles = {std::string("Home / X — Chromium")};

  bool input_available = true;
  std::string withhold_error;
  int hooks = 0;
  int max_hooks = 0;
  std::function<void(const std::string&)> on_key;
  std::function<void(MouseButton, bool)> on_click;
  // 0 while no button is withheld.
  int withheld_button = 0;
  std::function<void()> on_side_press;

  // The caller must hold m. With "abc" selected, inserting "x" leaves "x"; without the selection
  // it leaves "abcx".
  void insert(const std::u32string& s) {
    if (all_selected) box.clear();
    all_selected = false;
    box += s;
  }
  // Takes m itself, so the caller must not hold it: the mutex is not recursive. The hook runs
  // unlocked and can therefore read the box or change the settings.
  void event(const std::string& e) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(m);
      events.push_back(e);
      hook = event_hook;
    }
    if (hook) hook(e);
  }
};

namespace {

std::string_view key_name(Key k) {
  switch (k) {
    case Key::enter:
      return "Enter";
    case Key::tab:
      return "Tab";
    case Key::ctrl:
      return "Ctrl";
    case Key::shift:
      return "Shift";
  }
  return "?";
}

// "[" the parts joined by "+" "]": an event of the log.
std::string bracketed(std::initializer_list<std::string_view> parts) {
  std::string out = "[";
  for (const std::string_view part : parts) {
    // A size above 1 means that something follows the bracket already, so "Ctrl" and "V" give
    // "[Ctrl+V]" and a single "Enter" gives "[Enter]".
    if (out.size() > 1) out += '+';
    out += part;
  }
  out += ']';
  return out;
}

using state_ptr = std::shared_ptr<FakeDesktop::state>;

class hook_handle final : public InputHook {
 public:
  explicit hook_handle(state_ptr s) : s_(std::move(s)) {}
  // Owning the handle keeps the hook installed. Destroying one clears the callbacks of all kinds,
  // whichever hook it came from, so press_key() and click() then return false until another hook
  // is installed.
  ~hook_handle() override {
    std::lock_guard lock(s_->m);
    --s_->hooks;
    s_->on_key = nullptr;
    s_->on_click = nullptr;
    s_->on_side_press = nullptr;
    s_->withheld_button = 0;
  }

 private:
  state_ptr s_;
};

class fake_input final : public InputFacility {
 public:
  explicit fake_input(state_ptr s) : s_(std::move(s)) {}
  bool available() const override {
    std::lock_guard lock(s_->m);
    return s_->input_available;
  }
  std::string name() const override { return "Entrada de prueba"; }
  HookResult hook_keys(std::function<void(const std::string&)> cb) override {
    std::lock_guard lock(s_->m);
    s_->on_key = std::move(cb);
    return installed();
  }
  HookResult hook_clicks(std::function<void(MouseButton, bool)> cb) override {
    std::lock_guard lock(s_->m);
    s_->on_click = std::move(cb);
    return installed();
  }
  HookResult withhold_side_button(int button, std::function<void()> cb) override {
    std::lock_guard lock(s_->m);
    // A refusal returns no handle and leaves the hook counts and the withheld button as they were.
    if (!s_->withhold_error.empty()) return {nullptr, s_->withhold_error};
    s_->withheld_button = button;
    s_->on_side_press = std::move(cb);
    return installed();
  }

 private:
  // The caller must hold m. The maximum is a peak that does not fall: two handles alive together
  // leave it at 2 even after both are gone.
  HookResult installed() {
    ++s_->hooks;
    s_->max_hooks = std::max(s_->max_hooks, s_->hooks);
    return {std::make_unique<hook_handle>(s_), ""};
  }
  state_ptr s_;
};

class fake_keyboard final : public Keyboard {
 public:
  explicit fake_keyboard(state_ptr s) : s_(std::move(s)) {}
  bool available() const override { return true; }
  void key(Key k) override {
    // Logged before the lock is taken, because event() locks m too. A hook that reads the box here
    // sees it as it was before the key acted.
    s_->event(bracketed({key_name(k)}));
    std::lock_guard lock(s_->m);
    // Enter on an empty box is still logged as an event but adds no message.
    if (k == Key::enter && !s_->box.empty()) {
      s_->sent.push_back(utf8::encode(s_->box));
      s_->box.clear();
      s_->all_selected = false;
    } else if (k == Key::tab) {
      s_->all_selected = false;
    }
  }
  void chord(Key modifier, Key k) override {
    s_->event(bracketed({key_name(modifier), key_name(k)}));
    std::lock_guard lock(s_->m);
    if (modifier == Key::shift && k == Key::enter) s_->insert(U"\n");
  }
  void combo(Key modifier, char32_t c) override {
    std::string ch;
    utf8::append(ch, c);
    // Lower-case ASCII letters are shown as capitals: 'v' is 118, and 118 - 32 = 86 is 'V', so the
    // log reads "[Ctrl+V]". Other characters are shown unchanged.
    const std::string shown =
        c >= U'a' && c <= U'z' ? std::string(1, static_cast<char>(c - 32)) : ch;
    s_->event(bracketed({key_name(modifier), shown}));
    std::lock_guard lock(s_->m);
    // Other modifiers leave a logged event and no effect on the box.
    if (modifier != Key::ctrl) return;
    if (c == U'a') s_->all_selected = true;
    // Pastes the stored text whatever the clipboard mode is; the mode affects available(), write()
    // and read().
    if (c == U'v') s_->insert(utf8::decode(s_->clip));
  }
  void type(char32_t c) override {
    std::string ch;
    utf8::append(ch, c);
    s_->event("type:" + ch);
    std::lock_guard lock(s_->m);
    // The predicate runs with m held, so it must not call FakeDesktop's methods. The log entry
    // above keeps the real character even when the box receives U+FFFD.
    const bool garbled = s_->untypable && s_->untypable(c);
    s_->insert(std::u32string(1, garbled ? U'\uFFFD' : c));
  }
  bool can_type(char32_t c) const override {
    std::lock_guard lock(s_->m);
    return !s_->untypable || !s_->untypable(c);
  }

 private:
  state_ptr s_;
};

class fake_clipboard final : public Clipboard {
 public:
  explicit fake_clipboard(state_ptr s) : s_(std::move(s)) {}
  bool available() const override {
    std::lock_guard lock(s_->m);
    return s_->mode != FakeDesktop::clipboard_mode::unavailable;
  }
  bool write(const std::string& text) override {
    std::lock_guard lock(s_->m);
    // A failed write leaves the earlier text in place, and a later paste inserts that.
    if (s_->mode == FakeDesktop::clipboard_mode::write_fails ||
        s_->mode == FakeDesktop::clipboard_mode::unavailable)
      return false;
    s_->clip = text;
    return true;
  }
  std::optional<std::string> read() override {
    std::lock_guard lock(s_->m);
    if (s_->mode == FakeDesktop::clipboard_mode::unreadable) return std::nullopt;
    // The write succeeded, but reading it back gives a different text: "hola" comes back as "hola
    // (otro)", while a paste still inserts "hola".
    if (s_->mode == FakeDesktop::clipboard_mode::never_confirms) return s_->clip + " (otro)";
    return s_->clip;
  }

 private:
  state_ptr s_;
};

class fake_title final : public WindowTitle {
 public:
  explicit fake_title(state_ptr s) : s_(std::move(s)) {}
  std::optional<std::string> foreground_title() override {
    std::lock_guard lock(s_->m);
    // Copied before the erase, which would destroy the element. With titles A and B, successive
    // reads give A, B, B.
    auto t = s_->titles.front();
    if (s_->titles.size() > 1) s_->titles.erase(s_->titles.begin());
    return t;
  }

 private:
  state_ptr s_;
};

}  // namespace

FakeDesktop::FakeDesktop() : s_(std::make_shared<state>()) {}

// Each call makes new service objects over the same state. Their shared pointers keep it alive
// even if the FakeDesktop goes first.
Desktop FakeDesktop::desktop() {
  return {std::make_shared<fake_input>(s_),
          std::make_shared<fake_keyboard>(s_),
          std::make_shared<fake_clipboard>(s_),
          std::make_shared<fake_title>(s_),
          {{"test", "de prueba"},
           {"test", "de prueba"},
           {"test", "de prueba"},
           {"test", "de prueba"},
           {}}};
}

std::string FakeDesktop::box() const {
  std::lock_guard lock(s_->m);
  return utf8::encode(s_->box);
}
std::vector<std::string> FakeDesktop::sent() const {
  std::lock_guard lock(s_->m);
  return s_->sent;
}
std::vector<std::string> FakeDesktop::events() const {
  std::lock_guard lock(s_->m);
  return s_->events;
}
std::size_t FakeDesktop::count_event(const std::string& e) const {
  std::lock_guard lock(s_->m);
  return static_cast<std::size_t>(std::count(s_->events.begin(), s_->events.end(), e));
}
void FakeDesktop::clear_events() {
  std::lock_guard lock(s_->m);
  s_->events.clear();
}
void FakeDesktop::clear_box() {
  std::lock_guard lock(s_->m);
  s_->box.clear();
  s_->all_selected = false;
}
void FakeDesktop::set_untypable(std::function<bool(char32_t)> untypable) {
  std::lock_guard lock(s_->m);
  s_->untypable = std::move(untypable);
}
void FakeDesktop::set_clipboard_mode(clipboard_mode m) {
  std::lock_guard lock(s_->m);
  s_->mode = m;
}
std::string FakeDesktop::clipboard() const {
  std::lock_guard lock(s_->m);
  return s_->clip;
}
void FakeDesktop::set_title(std::optional<std::string> title) {
  std::lock_guard lock(s_->m);
  s_->titles = {std::move(title)};
}
void FakeDesktop::set_titles(std::vector<std::optional<std::string>> titles) {
  std::lock_guard lock(s_->m);
  // An empty list is ignored, which keeps the rule that one title is always there.
  if (!titles.empty()) s_->titles = std::move(titles);
}
void FakeDesktop::set_input_available(bool available) {
  std::lock_guard lock(s_->m);
  s_->input_available = available;
}
// The refusal lasts until an empty text is set.
void FakeDesktop::refuse_withhold(std::string error) {
  std::lock_guard lock(s_->m);
  s_->withhold_error = std::move(error);
}
int FakeDesktop::hooks_installed() const {
  std::lock_guard lock(s_->m);
  return s_->hooks;
}
int FakeDesktop::max_hooks_at_once() const {
  std::lock_guard lock(s_->m);
  return s_->max_hooks;
}
bool FakeDesktop::press_key(const std::string& name) {
  std::function<void(const std::string&)> cb;
  {
    std::lock_guard lock(s_->m);
    // Called from a copy and without the lock, because the callback may drop its hook handle,
    // which locks m and clears the stored function.
    cb = s_->on_key;
  }
  if (!cb) return false;
  cb(name);
  return true;
}
bool FakeDesktop::click(MouseButton button) {
  std::function<void(MouseButton, bool)> cb;
  {
    std::lock_guard lock(s_->m);
    cb = s_->on_click;
  }
  if (!cb) return false;
  cb(button, true);
  cb(button, false);
  return true;
}
bool FakeDesktop::press_side_button(int button) {
  std::function<void()> cb;
  {
    std::lock_guard lock(s_->m);
    // Only the button asked for counts: with 1 withheld, pressing 2 returns false and runs
    // nothing.
    if (s_->withheld_button != button) return false;
    cb = s_->on_side_press;
  }
  if (cb) cb();
  return true;
}
void FakeDesktop::on_event(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(s_->m);
  s_->event_hook = std::move(hook);
}

}  // namespace tavlin::test
