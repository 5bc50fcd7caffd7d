// Whether this machine draws the window through software GL, which the program decides before
// the toolkit starts and the window module again when it builds the web view.
#pragma once

#include <filesystem>

namespace tavlin {

// True when the web view would draw through software GL (llvmpipe on a machine without a
// GPU, a VM, a remote desktop): LIBGL_ALWAYS_SOFTWARE set to other than "0" or "false", or
// no render node in `dri_dir` (/dev/dri). WebKit's compositing then costs several cores
// for an animation and twice the memory, so the host draws without it.
bool software_rendering(const char* libgl_always_software, const std::filesystem::path& dri_dir);

}  // namespace tavlin
