// The variables this process sets in its own environment for its toolkits, and the launch
// context that gives every program it starts the user's environment instead.
#pragma once

#include <gio/gio.h>

#include <span>

#include "platform/linux/glib_refs.h"
#include "platform/user_environment.h"

namespace tavlin {

// A variable set for this process's toolkits, unless the user set it already.
struct OwnVariable {
  const char* name;
  const char* value;
};

// Sets each of `variables` the user has not set and returns what the user had of each, in the
// same order. Changes the environment: only while no other thread runs.
UserEnvironment set_own_variables(std::span<const OwnVariable> variables);

// A launch context under which GIO starts a program with the user's value of each variable of
// `user` (unset where the user had none); every program this process starts goes through one.
glib::Object<GAppLaunchContext> user_launch_context(const UserEnvironment& user);

}  // namespace tavlin
