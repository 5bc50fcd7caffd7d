// Account handles as people type them: "  @NASA " names the account "NASA".
#pragma once

#include <string>
#include <string_view>

namespace tavlin {

// The text without surrounding (Unicode) white space and without its leading "@"s; the
// caller checks what is left against its own rules.
std::string bare_handle(std::string_view text);

}  // namespace tavlin
