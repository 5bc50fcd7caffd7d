// The window module: GTK and WebKitGTK are linked into tavlin-window-gtk.so alone, which the
// program opens only when it shows a window or a file dialog, so a program without a window
// loads neither toolkit. This header is what the program and the module share.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gtk_window_host.h"

namespace tavlin {

inline constexpr const char* WINDOW_MODULE_FILE = "tavlin-window-gtk.so";
inline constexpr const char* WINDOW_MODULE_ENTRY = "tavlin_window_module";
// Raised whenever WindowModule or a type it hands over changes: a module of another build
// is refused rather than called.
inline constexpr int WINDOW_MODULE_ABI = 1;

struct WindowModule {
  int abi;
  // GtkWindowHost::create and GtkLoopHost::create of the module.
  std::unique_ptr<WindowHost> (*open_window)(GtkWindowOptions options);
  std::unique_ptr<WindowHost> (*open_dialog_host)();
};

// Where the program looks for the module: beside itself (a build tree), then in the
// installed layout's library folder, `installed_dir` relative to the program's folder.
std::vector<std::filesystem::path> window_module_candidates(
    const std::filesystem::path& program_dir, const std::string& installed_dir);

// Opens the module once for the process; null, with a line in the log saying why, when it
// is missing or unusable. Thread-compatible: called on the GUI thread.
const WindowModule* load_window_module(const std::vector<std::filesystem::path>& candidates);

}  // namespace tavlin

extern "C" const tavlin::WindowModule* tavlin_window_module();
