#include "platform/private_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bounded_read.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

constexpr mode_t PRIVATE_FOLDER = 0700;
constexpr mode_t PRIVATE_FILE = 0600;

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// A descriptor closed on every path out.
class unique_fd {
 public:
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, answering whether the close reported an error (a late write failure).
  std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Makes the renames in `dir` durable; a folder that cannot be synced is no failure of the
// write itself.
void sync_folder(const fs::path& dir) {
  const unique_fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

// Moves `from` to `to` in one step, failing with EEXIST when `to` exists and is to be kept.
int move_into_place(const fs::path& from, const fs::path& to, existing_file mode) {
  if (mode == existing_file::replace) return ::rename(from.c_str(), to.c_str());
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A hard link refuses an existing target as well; the temporary then goes.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  (void)::unlink(from.c_str());
  return 0;
}

std::error_code write_temporary(const fs::path& tmp, std::string_view text) {
  unique_fd fd(
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE));
  if (fd.get() < 0) return last_error();
  // A temporary left by an earlier run keeps its mode through O_TRUNC: set it again.
  if (::fchmod(fd.get(), PRIVATE_FILE) != 0) return last_error();
  if (const auto ec = write_all(fd.get(), text)) return ec;
  if (::fsync(fd.get()) != 0) return last_error();
  return fd.close();
}

}  // namespace

std::error_code write_private_file(const fs::path& path, std::string_view text, existing_file mode,
                                   const fs::path& backup) {
  const fs::path tmp = fs::path(path.native() + ".tmp");
  std::error_code ec = write_temporary(tmp, text);
  if (!ec && !backup.empty()) (void)::rename(path.c_str(), backup.c_str());
  if (!ec && move_into_place(tmp, path, mode) != 0) ec = last_error();
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return ec;
  }
  sync_folder(path.parent_path());
  return {};
}

private_read read_private_file(const fs::path& path, std::size_t limit) {
  private_read out;
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    out.error = last_error();
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.error = last_error();
    return out;
  }
  if (st.st_uid != ::getuid()) {
    out.error = std::make_error_code(std::errc::permission_denied);
    return out;
  }
  // Kept the user's alone even when something widened its access.
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), st.st_mode & PRIVATE_FILE);
  return read_bounded(limit, [&](char* into, std::size_t room, std::size_t& got) {
    for (;;) {
      const ssize_t n = ::read(fd.get(), into, room);
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return std::error_code{};
      }
      if (errno != EINTR) return last_error();
    }
  });
}

std::error_code create_private_file(const fs::path& path) {
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE));
  if (fd.get() < 0) return last_error();
  return fd.close();
}

std::error_code create_private_folder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), PRIVATE_FOLDER) == 0) return {};
  const std::error_code err = last_error();
  struct stat st {};
  if (errno != EEXIST || ::stat(dir.c_str(), &st) != 0) return err;
  return S_ISDIR(st.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
}

std::error_code narrow_to_owner(const fs::path& path, narrowing& out) {
  out = {};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return last_error();
  const mode_t keep = S_ISDIR(st.st_mode) ? PRIVATE_FOLDER : S_ISREG(st.st_mode) ? PRIVATE_FILE : 0;
  if (keep == 0 || (st.st_mode & 077) == 0) return {};
  if (::chmod(path.c_str(), st.st_mode & keep) != 0) return last_error();
  out = {true, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_mode & keep)};
  return {};
}

}  // namespace tavlin
