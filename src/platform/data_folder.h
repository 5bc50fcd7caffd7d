// The user's data kept to the user: at start the data folder is made its owner's alone and
// the files that hold their templates, accounts and sends are narrowed to the owner when an
// earlier version or a copy left them open to others.
#pragma once

#include <filesystem>

namespace tavlin {

// Creates the data folder `dir` (and its parents) for its owner alone, and narrows the folder
// and the user's files in it (the configuration with its backup, the logs, both databases
// with their side files, the key) with one info line naming them. A folder that cannot be
// created or narrowed is logged as an error naming it; the program goes on without it.
// Answers whether the folder is there for its owner alone. On Windows the folder under
// %APPDATA% carries the user's ACL, which already excludes other users: nothing is narrowed.
bool keep_data_folder_private(const std::filesystem::path& dir);

}  // namespace tavlin
