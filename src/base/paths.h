// Where Tavlin keeps its files: the data folder with its named entries, and the
// resource folder that holds the page ("web") and the browser extension.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin {

// The data folder: $APPDATA/Tavlin when APPDATA is set; on Linux otherwise
// $XDG_DATA_HOME/Tavlin (default ~/.local/share/Tavlin); on Windows %USERPROFILE%\Tavlin.
// Created (0700, the owner's alone) with its parents on every call; an existing folder is
// fine.
std::filesystem::path get_appdata_dir();

// A path as the UTF-8 text C libraries (SQLite, libzip) and the logs take, and back; on
// Windows path::string() and path(std::string) go through the ANSI code page instead.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

// "config.json" in the data folder (the folder is created).
std::filesystem::path get_config_path();

// "tavlin.log" in the data folder (the folder is created).
std::filesystem::path get_log_path();

// Where the program looked for its resources ("web" with the page, "extension") and what
// it found there.
struct ResourceSearch {
  // The first folder searched that holds "web/index.html"; when none does, the last one
  // searched (the installed share folder, or the source tree of a development build).
  std::filesystem::path dir;
  std::vector<std::filesystem::path> searched;  // in the order looked at
  bool has_page = false;                        // `dir` holds "web/index.html"
};

// The folders a program in `program_folder` reads its resources from, in order: beside it
// (a build tree), the installed share folder (share/tavlin beside its bin folder) and, in a
// development build only, the source tree.
std::vector<std::filesystem::path> resource_candidates(const std::filesystem::path& program_folder);

// The first of `candidates` holding "web/index.html", with the search that found it.
ResourceSearch find_resources(std::vector<std::filesystem::path> candidates);

// The search for the running program: find_resources(resource_candidates(program_dir())).
ResourceSearch resource_search();

// The folder the program reads its own resources from: resource_search().dir.
std::filesystem::path resource_base_dir();

// The error line for a search that found no page; it names every folder searched.
std::string missing_page_message(const ResourceSearch& search);

// The folder that holds the running program.
std::filesystem::path program_dir();

// The command a desktop's shortcut runs to hand a press to the program at `program`:
// "tavlin --trigger" when a folder of `path_env` (PATH, ':'-separated, ';' on Windows) holds a
// "tavlin" ("tavlin.exe") that is this very program, else its full path, quoted for the
// system's shell where needed.
std::string trigger_command(const std::filesystem::path& program, std::string_view path_env);

}  // namespace tavlin
