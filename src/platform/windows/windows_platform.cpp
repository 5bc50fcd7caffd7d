// The Windows services: the Win32 desktop, DPAPI for the cookies, PlaySound, the shell, the
// wheel setting, the update script started detached, and Edge or Chrome in app mode for the
// window.
#include "base/logging.h"
#include "platform/platform.h"
#include "platform/windows/app_browser_host.h"
#include "platform/windows/dpapi_sealer.h"
#include "platform/windows/shell_desktop_services.h"
#include "platform/windows/update_script.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_desktop.h"
#include "platform/windows/win32_mouse_settings.h"
#include "platform/windows/win32_process_launcher.h"
#include "platform/windows/win32_sound_player.h"

namespace tavlin {

Platform make_platform(const std::filesystem::path& /*data_dir*/, const UserEnvironment& /*user*/) {
  Platform p;
  p.desktop = windows_desktop();
  p.sealer = std::make_shared<win32::DpapiSealer>();
  p.sound = std::make_shared<win32::Win32SoundPlayer>();
  p.services = std::make_shared<win32::ShellDesktopServices>();
  p.mouse = std::make_shared<win32::Win32MouseSettings>();
  p.update_handover = std::make_shared<win32::ScriptUpdateHandover>(
      std::make_shared<win32::Win32ProcessLauncher>());
  p.exit = std::make_shared<SystemProcessExit>();
  p.prepare_window = [] {};  // the window is a browser of its own
  p.open_window = [](const WindowOptions& o) -> std::shared_ptr<WindowHost> {
    const auto browser = win32::find_app_browser();
    if (!browser) {
      logging::get("main_web")->warn("No encontré Edge ni Chrome para la ventana de Tavlin");
      return nullptr;
    }
    const auto start_file = o.start_file ? o.start_file() : std::nullopt;
    if (!start_file) return nullptr;
    return win32::AppBrowserHost::start(*browser, *start_file, o.storage_dir);
  };
  // With the page in the default browser the file dialogs have no window to belong to:
  // the backup operations answer cancel.
  p.open_dialog_host = []() -> std::shared_ptr<WindowHost> { return nullptr; };
  return p;
}

// Nothing is set for the window: the programs started get this process's environment as it is.
UserEnvironment prepare_environment() {
  return {};
}

}  // namespace tavlin
