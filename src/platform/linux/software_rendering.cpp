/*
 * Lets the variable force software drawing, and otherwise decides by looking for a render node, so
 * "0" or "FALSE" still gives true where none exists.
 */
#include "platform/linux/software_rendering.h"

#include <string>
#include <system_error>

#include "base/ascii.h"

namespace tavlin {

bool software_rendering(const char* libgl_always_software, const std::filesystem::path& dri_dir) {
  if (libgl_always_software != nullptr && *libgl_always_software != '\0') {
    const std::string value = ascii::lower(libgl_always_software);
    if (value != "0" && value != "false") return true;
  }
  std::error_code ec;
  // A missing or unreadable directory sets `ec`, which ends the loop and counts as no render node.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

}  // namespace tavlin
