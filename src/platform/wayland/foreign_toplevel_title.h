// The focused window's title on wlroots compositors other than sway, through
// zwlr_foreign_toplevel_manager_v1: each reading lists the windows on a connection of its
// own and takes the title of the one marked activated, so nothing queues between readings.
#pragma once

#include <optional>
#include <string>

#include "platform/window_title.h"

namespace tavlin::wl {

class ForeignToplevelTitle final : public WindowTitle {
 public:
  // Empty when no window is activated; nothing when the compositor cannot be reached or
  // offers no window list.
  std::optional<std::string> foreground_title() override;
};

}  // namespace tavlin::wl
