#include "base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace tavlin {
namespace fs = std::filesystem;

namespace {

const char* env_or_null(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

fs::path home_dir() {
  if (const char* home = env_or_null("HOME")) return fs::path(home);
  return fs::current_path();
}

fs::path appdata_root() {
  if (const char* appdata = env_or_null("APPDATA")) return fs::path(appdata);
#if defined(__linux__)
  if (const char* xdg = env_or_null("XDG_DATA_HOME")) return fs::path(xdg);
  return home_dir() / ".local" / "share";
#else
  return home_dir();
#endif
}

}  // namespace

fs::path get_appdata_dir() {
  fs::path dir = appdata_root() / "Tavlin";
  std::error_code ec;
  fs::create_directories(dir, ec);  // an existing folder is not an error
  return dir;
}

fs::path get_config_path() {
  return get_appdata_dir() / "config.json";
}

fs::path get_log_path() {
  return get_appdata_dir() / "tavlin.log";
}

fs::path program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

fs::path resource_base_dir() {
  std::error_code ec;
  const fs::path beside = program_dir();
  if (fs::is_directory(beside / "web", ec)) return beside;
  const fs::path installed = beside.parent_path() / "share" / "tavlin";
  if (fs::is_directory(installed / "web", ec)) return installed;
  return fs::path(TAVLIN_SOURCE_RESOURCE_DIR);
}

}  // namespace tavlin
