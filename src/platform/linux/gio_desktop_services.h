// The Linux desktop programs through GIO, as the desktop's MIME associations name them: the
// user's default browser for an address or a local page, the default file manager for a
// folder. Each program starts with the user's environment (user_launch_context).
#pragma once

#include <utility>

#include "platform/desktop_services.h"
#include "platform/user_environment.h"

namespace tavlin {

class GioDesktopServices final : public DesktopServices {
 public:
  // `user`: the user's values of the variables this process set for itself.
  explicit GioDesktopServices(UserEnvironment user = {}) : user_(std::move(user)) {}

 protected:
  bool open_url_impl(const std::string& url) override;
  bool open_folder_impl(const std::filesystem::path& folder) override;
  bool open_page_file_impl(const std::filesystem::path& file) override;

 private:
  UserEnvironment user_;
};

}  // namespace tavlin
