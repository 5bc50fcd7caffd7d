#include "base/paths.h"

#include <sys/stat.h>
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
  fs::create_directories(dir.parent_path(), ec);
  // The folder is its owner's alone; an existing folder is not an error (start-up narrows
  // one that is wider, keep_data_folder_private).
  (void)::mkdir(dir.c_str(), 0700);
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

std::vector<fs::path> resource_candidates(const fs::path& program_folder) {
  std::vector<fs::path> dirs{program_folder,
                             (program_folder / TAVLIN_INSTALLED_RESOURCE_DIR).lexically_normal()};
#ifdef TAVLIN_SOURCE_RESOURCE_DIR
  dirs.emplace_back(TAVLIN_SOURCE_RESOURCE_DIR);
#endif
  return dirs;
}

ResourceSearch find_resources(std::vector<fs::path> candidates) {
  ResourceSearch search;
  search.searched = std::move(candidates);
  for (const fs::path& dir : search.searched) {
    std::error_code ec;
    if (fs::is_regular_file(dir / "web" / "index.html", ec)) {
      search.dir = dir;
      search.has_page = true;
      return search;
    }
  }
  if (!search.searched.empty()) search.dir = search.searched.back();
  return search;
}

ResourceSearch resource_search() {
  return find_resources(resource_candidates(program_dir()));
}

fs::path resource_base_dir() {
  return resource_search().dir;
}

std::string missing_page_message(const ResourceSearch& search) {
  std::string folders;
  for (const fs::path& dir : search.searched) {
    if (!folders.empty()) folders += ", ";
    folders += dir.string();
  }
  return "No se encontró la página (web/index.html) en ninguna de estas carpetas: " + folders;
}

}  // namespace tavlin
