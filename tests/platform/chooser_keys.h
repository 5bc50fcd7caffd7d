// A path typed into a GTK file chooser on a private X server as a user types it, so that no
// key is lost to the chooser's completion: in the window host's own process (the field read
// on its loop) or in the program's (the field read through the X selection).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/x_session.h"

namespace tavlin::test {

// What the chooser's location (or name) field shows, as a user reads it on the screen;
// nothing while the field does not have the focus.
using ChooserField = std::function<std::optional<std::string>()>;

// Types `path` into the field of the chooser whose X window is `dialog` and presses Enter
// once the field holds the whole path; until then the path is typed again over what the
// field holds. The chooser is to show the file's folder, holding the file alone, and the
// path to be typed from there ("./name"): a path typed through /tmp makes the chooser's
// completion list its many entries in a popup, and on a slow machine keys that come while
// the popup opens or closes are lost (the field stops at a folder's first letters). False
// when the field never took the path.
bool enter_chooser_path(const XSession& x, const std::string& dialog, const std::string& path,
                        const ChooserField& field);

// The field of the chooser `dialog` of another process, read through the PRIMARY selection
// that a GTK field takes while its text is selected (Ctrl+A selects it): a chooser whose
// focus is elsewhere, or whose field is empty, selects no text, and nothing is read.
ChooserField selected_chooser_field(const XSession& x, const std::string& dialog);

}  // namespace tavlin::test
