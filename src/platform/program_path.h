// Where the running program lives, and the folders its environment names.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace tavlin {

// The absolute path of the running program's executable; empty with `ec` set when the system
// does not say.
std::filesystem::path running_program_path(std::error_code& ec);

// The folder the environment variable `name` holds (Windows: read as UTF-16, so a user name
// outside the ANSI code page survives); none when it is unset or empty.
std::optional<std::filesystem::path> environment_folder(const char* name);

}  // namespace tavlin
