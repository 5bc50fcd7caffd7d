// Saving a text the page hands over (a backup, a CSV) where the window's save dialog says.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavlin {

class WindowHost;

// Asks `window`'s save dialog for a file and writes `text` there whole. The chosen path;
// nothing when there is no window or the user cancelled. A failed write throws.
std::optional<std::filesystem::path> save_through_dialog(const std::shared_ptr<WindowHost>& window,
                                                         const std::string& title,
                                                         const std::string& default_name,
                                                         const std::string& filter,
                                                         const std::string& text);

}  // namespace tavlin
