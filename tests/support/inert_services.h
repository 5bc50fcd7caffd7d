// The services a bridge needs that a test or benchmark does not give, filled with the
// inert ones: nothing is opened, the wheel reads 3 lines, no process is ended, and the
// updater works in the caller's own folder and launches nothing.
#pragma once

#include <filesystem>

#include "bridge/api.h"

namespace tavlin::test {

// `parts` with every absent desktop service, mouse setting, updater and process exit
// filled; the updater keeps its files under `data_dir` and installs into this program's
// folder. What the caller gave stays.
ApiParts with_inert_services(ApiParts parts, const std::filesystem::path& data_dir);

}  // namespace tavlin::test
