// The Linux desktop programs through GIO: the user's default browser for an address, the
// default file manager for a folder, as the desktop's MIME associations name them.
#pragma once

#include "platform/desktop_services.h"

namespace tavlin {

class GioDesktopServices final : public DesktopServices {
 protected:
  bool open_url_impl(const std::string& url) override;
  bool open_folder_impl(const std::filesystem::path& folder) override;
};

}  // namespace tavlin
