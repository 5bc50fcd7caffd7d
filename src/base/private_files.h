// The user's data kept to the user: the data folder is the owner's alone (0700) and the files
// that hold their templates, accounts and sends are read and written by the owner only (0600).
#pragma once

#include <filesystem>
#include <system_error>

namespace tavlin {

// Creates `path` empty, for the owner alone, when it does not exist; an existing file is left
// as it is (start-up narrows a wider one). Answers the error, if any.
std::error_code create_private_file(const std::filesystem::path& path);

// At start: creates the data folder `dir` for its owner alone, and narrows the folder and the
// user's files in it (the configuration with its backup, the logs, both databases with their
// side files) when an earlier version or a copy left them open to others, with one info line
// naming them. A folder that cannot be created or narrowed is logged as an error naming it;
// the program goes on without it. Answers whether the folder is there for its owner alone.
bool keep_data_folder_private(const std::filesystem::path& dir);

}  // namespace tavlin
