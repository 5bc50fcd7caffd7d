// Desktop services for a machine without a desktop: nothing is ever opened. The
// composition root uses them where GIO cannot reach a desktop; tests use them as a stand-in.
#pragma once

#include "platform/desktop_services.h"

namespace tavlin {

class NullDesktopServices final : public DesktopServices {
 protected:
  bool open_url_impl(const std::string&) override { return false; }
  bool open_folder_impl(const std::filesystem::path&) override { return false; }
  bool open_page_file_impl(const std::filesystem::path&) override { return false; }
};

}  // namespace tavlin
