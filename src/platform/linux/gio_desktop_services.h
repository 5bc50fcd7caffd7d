// The Linux desktop programs through GIO, as the desktop's MIME associations name them: the
// user's default browser for an address or a local page, the default file manager for a
// folder.
#pragma once

#include "platform/desktop_services.h"

namespace tavlin {

class GioDesktopServices final : public DesktopServices {
 protected:
  bool open_url_impl(const std::string& url) override;
  bool open_folder_impl(const std::filesystem::path& folder) override;
  bool open_page_file_impl(const std::filesystem::path& file) override;
};

}  // namespace tavlin
