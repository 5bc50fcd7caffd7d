// One status line of the engine or the bridge: a key and its arguments, which the page shows
// in the user's language, and the Spanish text composed from them, which callers compare.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlin {

struct StatusLine {
  std::string key;
  std::vector<std::pair<std::string, std::string>> args;
  std::string text;  // the Spanish line

  bool operator==(const StatusLine&) const = default;
};

// The status `key` with `args` filled into its Spanish pattern ("{name}" holes). Throws
// std::invalid_argument for a key that is not in the table, or an argument it lacks.
StatusLine status_line(std::string_view key,
                       std::vector<std::pair<std::string, std::string>> args = {});

// Every status key with its Spanish pattern, in a fixed order.
std::span<const std::pair<std::string_view, std::string_view>> status_patterns();

}  // namespace tavlin
