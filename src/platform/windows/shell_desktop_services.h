// The Windows desktop programs through the shell (ShellExecuteW): the user's default
// browser for an address, Explorer for a folder.
#pragma once

#include "platform/desktop_services.h"

namespace tavlin::win32 {

class ShellDesktopServices final : public DesktopServices {
 protected:
  bool open_url_impl(const std::string& url) override;
  bool open_folder_impl(const std::filesystem::path& folder) override;
  bool open_page_file_impl(const std::filesystem::path& file) override;
};

}  // namespace tavlin::win32
