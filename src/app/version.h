// The application's version, shown by the page, compared by the update check and
// appended to the page's resource addresses.
#pragma once

namespace tavlin {

inline constexpr const char* APP_VERSION = "1.8.13";

}  // namespace tavlin
