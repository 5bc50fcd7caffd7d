/*
 * Keeps the user's data folder and files closed to other accounts by setting POSIX mode bits
 * directly. One function makes an empty file with a narrow mode; the other makes the folder, then
 * checks it and a fixed list of names inside it. Narrowing masks the current mode, so it takes
 * bits away and adds none. Failures are logged with the system's own error text.
 */
#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "base/logging.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

constexpr mode_t PRIVATE_FOLDER = 0700;
constexpr mode_t PRIVATE_FILE = 0600;

// The entries of the data folder that hold the user's data. SQLite gives its side files the
// mode of their database, but a side file left by a crash keeps the mode it had.
constexpr std::array<std::string_view, 17> USER_FILES = {
    "config.json",   "config.json.bak",   "config.json.tmp", "tavlin.log",
    "tavlin.log.1",  "tavlin.log.2",      "stats.db",        "stats.db-wal",
    "stats.db-shm",  "stats.db-journal",  "tavlin.db",       "tavlin.db-wal",
    "tavlin.db-shm", "tavlin.db-journal", "runtime.json",    "seen_version.txt",
    "secret.key"};

// Takes three bits per octal digit from the right, filling positions 3 down to 1: 0640 yields 0,
// then 4, then 6, so the text is "0640".
std::string mode_text(mode_t mode) {
  std::string text = "0000";
  for (int i = 3; i >= 1; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (mode & 07));
    mode >>= 3;
  }
  return text;
}

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::error_code create_private_file(const fs::path& path) {
  // Without O_EXCL or O_TRUNC an existing file opens with its content and mode unchanged;
  // PRIVATE_FILE counts only for a new one. With O_NOFOLLOW a link as the last component is an
  // error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

bool keep_data_folder_private(const fs::path& dir) {
  auto log = logging::get("main_web");
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  // The mode is given to mkdir itself, so a new folder is not open to others even briefly. An
  // existing name passes here; the stat below tells whether it is a folder.
  if (::mkdir(dir.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST) {
    log->error("No se pudo crear la carpeta de datos {}: {}", dir.string(), errno_text(errno));
    return false;
  }
  struct stat st {};
  const int err = ::stat(dir.c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
  if (err != 0) {
    log->error("No se pudo crear la carpeta de datos {}: {}", dir.string(), errno_text(err));
    return false;
  }
  std::string narrowed;
  const auto note = [&narrowed](const std::string& what, mode_t from, mode_t to) {
    narrowed +=
        (narrowed.empty() ? "" : ", ") + what + " " + mode_text(from) + " → " + mode_text(to);
  };
  bool ok = true;
  if ((st.st_mode & 077) != 0) {
    // The mask keeps only owner bits already set: 0755 becomes 0700, while 0550 becomes 0500 and
    // gains no write bit.
    if (::chmod(dir.c_str(), st.st_mode & PRIVATE_FOLDER) != 0) {
      log->error("No se pudo reservar la carpeta de datos {} a su usuario: {}", dir.string(),
                 errno_text(errno));
      ok = false;
    } else {
      note(dir.string(), st.st_mode & 07777, st.st_mode & PRIVATE_FOLDER);
    }
  }
  for (std::string_view name : USER_FILES) {
    const fs::path file = dir / name;
    struct stat fst {};
    // A link is not followed: what it points to is not the data folder's.
    if (::lstat(file.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode) || (fst.st_mode & 077) == 0) {
      continue;
    }
    if (::chmod(file.c_str(), fst.st_mode & PRIVATE_FILE) != 0) {
      log->error("No se pudo reservar {} a su usuario: {}", file.string(), errno_text(errno));
      // A file that cannot be narrowed is logged and passed over; the answer concerns the folder
      // alone, so ok stays as it was.
      continue;
    }
    note(std::string(name), fst.st_mode & 07777, fst.st_mode & PRIVATE_FILE);
  }
  if (!narrowed.empty()) {
    log->info("Permisos reducidos a solo tu usuario en la carpeta de datos: {}", narrowed);
  }
  return ok;
}

}  // namespace tavlin
