#include "platform/data_folder.h"

#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "base/logging.h"
#include "base/paths.h"
#include "platform/private_file.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

// The entries of the data folder that hold the user's data. SQLite gives its side files the
// mode of their database, but a side file left by a crash keeps the mode it had.
constexpr std::array<std::string_view, 18> USER_FILES = {
    "config.json",      "config.json.bak",   "config.json.tmp",
    "tavlin.log",       "tavlin.log.1",      "tavlin.log.2",
    "stats.db",         "stats.db-wal",      "stats.db-shm",
    "stats.db-journal", "tavlin.db",         "tavlin.db-wal",
    "tavlin.db-shm",    "tavlin.db-journal", "runtime.json",
    "seen_version.txt", "secret.key",        "portal-remote-desktop.token"};

std::string mode_text(unsigned mode) {
  std::string text = "0000";
  for (int i = 3; i >= 1; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (mode & 07));
    mode >>= 3;
  }
  return text;
}

}  // namespace

bool keep_data_folder_private(const fs::path& dir) {
  auto log = logging::get("main_web");
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (const std::error_code err = create_private_folder(dir)) {
    log->error("No se pudo crear la carpeta de datos {}: {}", path_text(dir), err.message());
    return false;
  }
  std::string narrowed;
  const auto note = [&narrowed](const std::string& what, const narrowing& n) {
    narrowed +=
        (narrowed.empty() ? "" : ", ") + what + " " + mode_text(n.from) + " → " + mode_text(n.to);
  };
  bool ok = true;
  narrowing folder;
  // A data folder that is a link to another place is narrowed where it leads.
  const fs::path real_dir = fs::canonical(dir, ec);
  if (const std::error_code err = narrow_to_owner(ec ? dir : real_dir, folder)) {
    log->error("No se pudo reservar la carpeta de datos {} a su usuario: {}", dir.string(),
               err.message());
    ok = false;
  } else if (folder.narrowed) {
    note(dir.string(), folder);
  }
  for (std::string_view name : USER_FILES) {
    const fs::path file = dir / name;
    narrowing n;
    const std::error_code err = narrow_to_owner(file, n);
    if (err == std::errc::no_such_file_or_directory) continue;
    if (err) {
      log->error("No se pudo reservar {} a su usuario: {}", file.string(), err.message());
      continue;
    }
    if (n.narrowed) note(std::string(name), n);
  }
  if (!narrowed.empty()) {
    log->info("Permisos reducidos a solo tu usuario en la carpeta de datos: {}", narrowed);
  }
  return ok;
}

}  // namespace tavlin
