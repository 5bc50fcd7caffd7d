#include "base/paths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/private_file.h"
#include "platform/program_path.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

// The user's home folder: HOME on POSIX; on Windows the profile folder (USERPROFILE), which
// is what "home" means there (HOME is seldom set, and then by some other tool).
fs::path home_dir() {
#ifdef _WIN32
  if (auto profile = environment_folder("USERPROFILE")) return *profile;
#else
  if (auto home = environment_folder("HOME")) return *home;
#endif
  return fs::current_path();
}

fs::path appdata_root() {
  if (auto appdata = environment_folder("APPDATA")) return *appdata;
#if defined(__linux__)
  if (auto xdg = environment_folder("XDG_DATA_HOME")) return *xdg;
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
  (void)create_private_folder(dir);
  return dir;
}

std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path path_from_text(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path get_config_path() {
  return get_appdata_dir() / "config.json";
}

fs::path get_log_path() {
  return get_appdata_dir() / "tavlin.log";
}

fs::path program_dir() {
  std::error_code ec;
  const fs::path exe = running_program_path(ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

namespace {

#ifdef _WIN32
constexpr char PATH_LIST_SEPARATOR = ';';
constexpr std::string_view PROGRAM_FILE = "tavlin.exe";
// `text` as one word of a Windows command line: in double quotes when it holds a space or
// a character cmd reads (a path holds no double quote).
std::string shell_word(const std::string& text) {
  const bool plain =
      !text.empty() && text.find_first_of(" \t&()[]{}^=;!'+,`~%") == std::string::npos;
  return plain ? text : "\"" + text + "\"";
}
#else
constexpr char PATH_LIST_SEPARATOR = ':';
constexpr std::string_view PROGRAM_FILE = "tavlin";
// `text` as one word of a POSIX shell (and of GLib's and KDE's command lines, which parse
// alike): as it is when it holds nothing the shell reads, else in single quotes.
std::string shell_word(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("/._+-,=").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
#endif

}  // namespace

std::string trigger_command(const fs::path& program, std::string_view path_env) {
  for (std::size_t start = 0; start <= path_env.size();) {
    const std::size_t end = std::min(path_env.find(PATH_LIST_SEPARATOR, start), path_env.size());
    const std::string_view dir = path_env.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    std::error_code ec;
    const fs::path candidate = path_from_text(dir) / PROGRAM_FILE;
    if (!fs::exists(candidate, ec)) continue;
    // The first "tavlin" on PATH is the one the shortcut would run.
    if (fs::equivalent(candidate, program, ec)) return "tavlin --trigger";
    break;
  }
  return shell_word(path_text(program)) + " --trigger";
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
