// The title of the window in front (the one that gets synthetic keys), for the window guard.
#pragma once

#include <optional>
#include <string>

namespace tavlin {

class WindowTitle {
 public:
  virtual ~WindowTitle() = default;
  // The title (empty for a window without one), or nothing when it cannot be read.
  virtual std::optional<std::string> foreground_title() = 0;
  // The same from what the desktop has already told us, where that spares asking it anew
  // (a look before the send's pauses, which looks again before its text goes in).
  virtual std::optional<std::string> foreground_title_as_told() { return foreground_title(); }
};

}  // namespace tavlin
