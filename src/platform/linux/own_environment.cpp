/*
 * Notes what the user had of each variable before filling in the unset ones, so that a launch
 * context can later give that state back to started programs.
 */
#include "platform/linux/own_environment.h"

#include <cstdlib>

namespace tavlin {

UserEnvironment set_own_variables(std::span<const OwnVariable> variables) {
  UserEnvironment user;
  user.reserve(variables.size());
  for (const OwnVariable& v : variables) {
    const char* had = std::getenv(v.name);
    user.push_back({v.name, had != nullptr ? std::optional<std::string>(had) : std::nullopt});
    // The 0 keeps a value the user set, even an empty one. Reading must come first, or the record
    // would hold this process's own value.
    setenv(v.name, v.value, 0);
  }
  return user;
}

glib::Object<GAppLaunchContext> user_launch_context(const UserEnvironment& user) {
  glib::Object<GAppLaunchContext> context(g_app_launch_context_new());
  for (const UserVariable& v : user) {
    if (v.value) {
      g_app_launch_context_setenv(context.get(), v.name.c_str(), v.value->c_str());
    } else {
      g_app_launch_context_unsetenv(context.get(), v.name.c_str());
    }
  }
  return context;
}

}  // namespace tavlin
