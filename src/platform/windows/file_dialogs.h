// The Windows save and open dialogs (comdlg32 GetSaveFileNameW/GetOpenFileNameW) for the
// window host: each runs its own modal loop on the calling thread, owned by `owner`.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/window_host.h"

namespace tavlin::win32 {

// The chosen path, or nothing when the user cancelled or the dialog could not be shown.
// The save dialog asks before it replaces a file and adds the filter's first extension to
// a name typed without one.
std::optional<std::filesystem::path> save_file_dialog(HWND owner, const std::string& title,
                                                      const std::string& default_name,
                                                      const FileFilter& filter);
std::optional<std::filesystem::path> open_file_dialog(HWND owner, const std::string& title,
                                                      const FileFilter& filter);

// The dialog's filter text: label, NUL, patterns joined by ";", NUL (the string's own
// terminator closes the list); "*.*" for a filter without patterns.
std::wstring filter_text(const FileFilter& filter);

}  // namespace tavlin::win32
