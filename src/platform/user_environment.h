// The user's own values of the variables this process set in its environment for its toolkits,
// which the programs it starts get back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavlin {

// One variable this process set for itself, with what the user had: a value, or none (unset).
struct UserVariable {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const UserVariable&) const = default;
};

using UserEnvironment = std::vector<UserVariable>;

}  // namespace tavlin
