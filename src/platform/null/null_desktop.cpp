/*
 * Supplies a desktop whose input, keyboard, clipboard and title objects do nothing, so callers get
 * real objects to call instead of null pointers. Hooks are refused with a reason, keystrokes are
 * dropped, reads give nullopt and a clipboard write answers false. It also composes the one-line
 * summary of a desktop's facilities.
 */
#include "platform/desktop.h"

namespace tavlin {
namespace {

class NullInput final : public InputFacility {
 public:
  bool available() const override { return false; }
  std::string name() const override { return "Entrada global (X11)"; }
  HookResult hook_keys(std::function<void(const std::string&)>) override { return refused(); }
  HookResult hook_clicks(std::function<void(MouseButton, bool)>) override { return refused(); }
  HookResult withhold_side_button(int, std::function<void()>) override { return refused(); }

 private:
  // The null first member means no hook was set; the text is the reason handed back to the caller.
  static HookResult refused() { return {nullptr, "no disponible"}; }
};

class NullKeyboard final : public Keyboard {
 public:
  bool available() const override { return false; }
  void key(Key) override {}
  void chord(Key, Key) override {}
  void combo(Key, char32_t) override {}
  void type(char32_t) override {}
};

class NullClipboard final : public Clipboard {
 public:
  bool available() const override { return false; }
  bool write(const std::string&) override { return false; }
  std::optional<std::string> read() override { return std::nullopt; }
};

class NullWindowTitle final : public WindowTitle {
 public:
  std::optional<std::string> foreground_title() override { return std::nullopt; }
};

}  // namespace

std::string DesktopFacilities::summary() const {
  // A shortcuts key of "none" drops that part together with its separator, so the line goes
  // straight from input to keyboard.
  const std::string with_shortcuts = shortcuts.key == "none" ? "" : " · " + shortcuts.name;
  return "Entrada global: " + input.name + with_shortcuts + " · Teclado: " + keyboard.name +
         " · Portapapeles: " + clipboard.name + " · Título: " + title.name;
}

Desktop null_desktop() {
  return {std::make_shared<NullInput>(),
          std::make_shared<NullKeyboard>(),
          std::make_shared<NullClipboard>(),
          std::make_shared<NullWindowTitle>(),
          {}};
}

}  // namespace tavlin
