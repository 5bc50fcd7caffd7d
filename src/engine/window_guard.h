// The window guard: a send goes only into a window whose title holds one of the keywords
// (the user's, or by default the X web host, its former name and the usual browsers).
// Pure functions of the settings, the configuration and the title read by the caller:
// the gate, the send sequence and the bridge's probe share them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "config/app_config.h"
#include "engine/status_line.h"

namespace tavlin {

// The keywords a foreground title must hold when the user set none: the X web host
// first, then the former name and the usual browsers.
std::vector<std::string> default_window_keywords(const Settings& settings);

// The keywords in force: the user's, or the defaults when the user set none.
std::vector<std::string> window_keywords(const Settings& settings, const AppConfig& c);

// Whether one of the (lower-case) keywords is in the title, letter case ignored.
bool title_accepted(const std::string& title, const std::vector<std::string>& keywords);

// Whether the guard looks at the window in front: when the user turned it on, and always
// in type mode.
bool window_guard_applies(const AppConfig& c);

// The guard on a title read from the window in front (nullopt: unreadable, which passes):
// passed, and the block status naming the window.
std::pair<bool, StatusLine> window_guard_verdict(const Settings& settings, const AppConfig& c,
                                                 const std::optional<std::string>& title);

}  // namespace tavlin
