/*
 * Writes, reads and creates files and folders, with Windows failures coming back as
 * std::error_code. A text is first written and flushed to a sibling file, then moved to the real
 * name, so a half-written text never gets that name. Each CreateFileW handle is held by a
 * unique_handle. No call here sets an ACL, so a new file or folder inherits its parent's.
 */
#include "platform/private_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/bounded_read.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

// The system's error as the portable condition the callers test for where there is one.
std::error_code windows_error(DWORD err) {
  // Callers can test one std::errc value for several codes, so a file held open by another program
  // reads as permission_denied. Other codes keep their own number.
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    default:
      return {static_cast<int>(err), std::system_category()};
  }
}

std::error_code last_error() {
  return windows_error(::GetLastError());
}

// A file handle closed on every path out.
class unique_handle {
 public:
  explicit unique_handle(HANDLE h) : h_(h) {}
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  ~unique_handle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes early so that the caller sees a failure. h_ is emptied first, or the destructor would
  // close the same handle a second time.
  std::error_code close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(h) ? std::error_code{} : last_error();
  }

 private:
  HANDLE h_;
};

std::error_code write_temporary(const fs::path& tmp, std::string_view text) {
  // No security descriptor: the file takes the folder's inherited ACL, the user's own.
  unique_handle file(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  std::size_t done = 0;
  while (done < text.size()) {
    // WriteFile counts in a DWORD, so a long text goes in pieces of at most 1 GiB; 2.5 GiB takes
    // at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), text.data() + done, chunk, &written, nullptr)) {
      return last_error();
    }
    done += written;
  }
  if (!::FlushFileBuffers(file.get())) return last_error();
  return file.close();
}

}  // namespace

std::error_code write_private_file(const fs::path& path, std::string_view text, existing_file mode,
                                   const fs::path& backup) {
  // In the same folder, so the last move is a rename within one volume; "a.json" is written as
  // "a.json.tmp".
  const fs::path tmp = fs::path(path.native() + L".tmp");
  std::error_code ec = write_temporary(tmp, text);
  if (!ec && !backup.empty()) {
    (void)::MoveFileExW(path.c_str(), backup.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  // The rename is written through before it returns: Windows has no folder sync to call.
  const DWORD flags =
      MOVEFILE_WRITE_THROUGH | (mode == existing_file::replace ? MOVEFILE_REPLACE_EXISTING : 0);
  // ec is taken before DeleteFileW below can change the thread's last error. Without the replace
  // flag the move fails if path exists.
  if (!ec && !::MoveFileExW(tmp.c_str(), path.c_str(), flags)) ec = last_error();
  if (ec) {
    (void)::DeleteFileW(tmp.c_str());
    return ec;
  }
  return {};
}

private_read read_private_file(const fs::path& path, std::size_t limit) {
  private_read out;
  // A reparse point (a link) is opened as itself, so its target is never read.
  unique_handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    out.error = last_error();
    return out;
  }
  // ReadFile succeeds with n = 0 at the end of the file, so that end is reported as got = 0
  // without an error.
  return read_bounded(limit, [&](char* into, std::size_t room, std::size_t& got) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(file.get(), into, chunk, &n, nullptr)) return last_error();
    got = n;
    return std::error_code{};
  });
}

// OPEN_ALWAYS leaves a file already there with its content and makes an empty one otherwise.
std::error_code create_private_file(const fs::path& path) {
  unique_handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  return file.close();
}

std::error_code create_private_folder(const fs::path& dir) {
  if (::CreateDirectoryW(dir.c_str(), nullptr)) return {};
  const DWORD err = ::GetLastError();
  // A folder already there counts as success, but a file of that name gives not_a_directory.
  if (err != ERROR_ALREADY_EXISTS) return windows_error(err);
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? std::error_code{}
             : std::make_error_code(std::errc::not_a_directory);
}

std::error_code narrow_to_owner(const fs::path& path, narrowing& out) {
  out = {};
  // The user's profile ACL already keeps others out; nothing of it is changed.
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return last_error();
  return {};
}

}  // namespace tavlin
