// Files that are the user's alone and survive a crash. A write is whole or absent: the text
// goes to a temporary beside the target, is flushed to the disk, renamed over the target in
// one step, and the folder is synced where the system has such a call. POSIX: the files are
// created 0600 and the folder 0700. Windows: the files take the default ACL of the user's
// data folder under %APPDATA%, which already excludes other users, so no ACL is set here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tavlin {

// What a write does to a file already at its path.
enum class existing_file { replace, keep };

// Writes `text` to `path` privately and durably through `path` + ".tmp"; one writer per path
// at a time (the caller serialises its saves). With existing_file::keep an existing file is
// left as it is and the answer is std::errc::file_exists. With a `backup` path the file at
// `path`, when there is one, moves there just before the new one takes its place (a failed
// move only costs the backup). On any error `path` is as before, no temporary is left and
// the error is answered.
std::error_code write_private_file(const std::filesystem::path& path, std::string_view text,
                                   existing_file mode = existing_file::replace,
                                   const std::filesystem::path& backup = {});

struct private_read {
  std::error_code error;  // std::errc::no_such_file_or_directory when there is none
  std::string text;
};

// Reads the whole of `path`, at most `limit` bytes (a longer file answers
// std::errc::file_too_large). A link is not followed. POSIX: a file of another user is refused
// (std::errc::permission_denied) and one open to others is narrowed to its owner first.
private_read read_private_file(const std::filesystem::path& path, std::size_t limit);

// Creates `path` empty and private when it does not exist; an existing file is left as it is.
std::error_code create_private_file(const std::filesystem::path& path);

// Creates the folder `dir` private (its parent must exist); an existing folder is no error.
std::error_code create_private_folder(const std::filesystem::path& dir);

// A folder or regular file narrowed to its owner; modes are POSIX permission bits.
struct narrowing {
  bool narrowed = false;
  unsigned from = 0;
  unsigned to = 0;
};

// Takes away what others may do with `path` (a link is not followed; neither a folder nor
// a regular file is left alone). Windows: nothing is narrowed, the user's ACL is kept.
std::error_code narrow_to_owner(const std::filesystem::path& path, narrowing& out);

}  // namespace tavlin
