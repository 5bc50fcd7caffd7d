// The focused window's title on sway, read from its IPC socket (SWAYSOCK): the tree of
// containers, and the name of the one marked focused.
#pragma once

#include <optional>
#include <string>

#include "platform/window_title.h"

namespace tavlin::wl {

// The focused window's name in a reply of sway's GET_TREE: empty for a window without one
// or a focused workspace with no window; nothing when the text is no tree.
std::optional<std::string> focused_name_in_tree(const std::string& tree_json);

class SwayWindowTitle final : public WindowTitle {
 public:
  explicit SwayWindowTitle(std::string socket_path) : socket_path_(std::move(socket_path)) {}
  std::optional<std::string> foreground_title() override;

 private:
  std::string socket_path_;
};

}  // namespace tavlin::wl
