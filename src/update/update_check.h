// The update check and the changelog: the maker's site publishes "version.json" and
// "changelog.json"; start-up asks once whether a newer version exists, and the bridge
// reads the changelog for the what's-new panel. Both are silent on every failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_text.h"
#include "base/settings.h"

namespace tavlin {

class HttpClient;

inline constexpr const char* UPDATE_PATH = "/version.json";
inline constexpr const char* CHANGELOG_PATH = "/changelog.json";
inline constexpr const char* FALLBACK_PAGE_PATH = "/#descarga";

using VersionTriple = std::array<std::int64_t, 3>;

// "1.2.3-beta" -> (1, 2, 3); "v1.9" -> (1, 9, 0); anything unreadable counts as 0.
VersionTriple _ver_tuple(const ordered_json& value);

// The update record {"version", "url", "notes"} when the published version is newer than
// `current_version`; nothing otherwise, also on any failure (logged at debug level).
std::optional<ordered_json> check_for_update(const Settings& settings, const HttpClient& http,
                                             const std::string& current_version,
                                             double timeout = 10);

// The published release entries, or an empty list.
ordered_json fetch_changelog(const Settings& settings, const HttpClient& http, double timeout = 10);

}  // namespace tavlin
