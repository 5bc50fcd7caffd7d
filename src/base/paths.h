// Where Tavlin keeps its files: the data folder with its named entries, and the
// resource folder that holds the page ("web") and the browser extension.
#pragma once

#include <filesystem>

namespace tavlin {

// The data folder: $APPDATA/Tavlin when APPDATA is set; on Linux otherwise
// $XDG_DATA_HOME/Tavlin (default ~/.local/share/Tavlin); elsewhere ~/Tavlin.
// Created with its parents on every call; an existing folder is fine.
std::filesystem::path get_appdata_dir();

// "config.json" in the data folder (the folder is created).
std::filesystem::path get_config_path();

// "tavlin.log" in the data folder (the folder is created).
std::filesystem::path get_log_path();

// The folder the program reads its own resources from: beside the program when a
// "web" folder is there, else the installed share folder, else the source tree of
// a developer build.
std::filesystem::path resource_base_dir();

// The folder that holds the running program.
std::filesystem::path program_dir();

}  // namespace tavlin
