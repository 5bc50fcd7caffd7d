// A path typed into a GTK file chooser, retyped until its field holds it, then Enter.
#include "platform/chooser_keys.h"

namespace tavlin::test {

bool enter_chooser_path(const XSession& x, const std::string& dialog, const std::string& path,
                        const ChooserField& field) {
  auto in_field = [&] { return field().has_value(); };
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A "." opens the location field at the folder shown; there, Ctrl+A lets the path
    // replace whatever the field holds.
    if (!in_field()) {
      x.run("xdotool windowactivate --sync " + dialog + " type .");
      if (!eventually(in_field, 5.0)) continue;
    }
    x.run("xdotool windowactivate --sync " + dialog + " key ctrl+a type --delay 20 " +
          shell_quote(path));
    if (eventually([&] { return field() == path; }, 5.0)) {
      x.run("xdotool key Return");
      return true;
    }
  }
  return false;
}

ChooserField selected_chooser_field(const XSession& x, const std::string& dialog) {
  return [&x, dialog]() -> std::optional<std::string> {
    // The selection goes first to an xclip holding nothing (it ends once read, or once a
    // field takes the selection), so that a chooser whose focus is elsewhere is read as
    // nothing, not as what an earlier field held.
    x.run("xclip -i -selection primary -loops 1 </dev/null >/dev/null 2>&1");
    x.run("xdotool windowactivate --sync " + dialog + " key ctrl+a");
    const auto selected = x.run("timeout 5 xclip -o -selection primary 2>/dev/null");
    if (selected.exit_code != 0 || selected.output.empty()) return std::nullopt;
    return selected.output;
  };
}

}  // namespace tavlin::test
