// Every service of the running system, built once by the composition root: the desktop the
// engine drives, the protection of secrets at rest, the sound player, the window host, the
// user's desktop programs, the wheel setting, the update's hand-over, the exit, and the wait
// for the end of the process. One form per system behind this header (linux/, windows/).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/desktop_services.h"
#include "platform/key_store.h"
#include "platform/mouse_settings.h"
#include "platform/process_exit.h"
#include "platform/sound_player.h"
#include "platform/update_handover.h"
#include "platform/user_environment.h"
#include "platform/value_sealer.h"
#include "platform/window_host.h"

namespace tavlin {

// What a window host needs to show the page.
struct WindowOptions {
  // The bridge's start address, "http://127.0.0.1:<port>/#token=...", for a host that shows
  // it in a view of its own (never on a command line).
  std::string start_url;
  // Writes the private page that forwards to start_url and answers its path, or nothing
  // when it cannot be written: what a host that starts a browser hands that browser.
  std::function<std::optional<std::filesystem::path>()> start_file;
  // The persistent web profile (the data folder's "webview").
  std::filesystem::path storage_dir;
  // Where a link the user follows out of the page goes.
  std::shared_ptr<DesktopServices> desktop;
};

struct Platform {
  // Input, keyboard, clipboard and title: the real set when the desktop answers, the
  // inert set otherwise.
  Desktop desktop;
  // The system's protection of secrets at rest (Windows: DPAPI); null where the secure
  // store seals with a key of its own, kept in `key_stores` or a key file.
  std::shared_ptr<const ValueSealer> sealer;
  std::vector<std::shared_ptr<KeyStore>> key_stores;
  std::shared_ptr<SoundPlayer> sound;
  std::shared_ptr<DesktopServices> services;
  std::shared_ptr<MouseSettings> mouse;
  // What takes an unpacked update over once Tavlin has ended (Windows: the update script);
  // an unavailable one where the system updates the program itself.
  std::shared_ptr<UpdateHandover> update_handover;
  std::shared_ptr<ProcessExit> exit;
  // Starts loading what open_window needs (Linux: the window module with the toolkit) on a
  // thread of its own, so that the loading runs beside the rest of the start; open_window
  // waits for it. Nothing to load elsewhere.
  std::function<void()> prepare_window;
  // The application window with the page, opened on the calling thread (the GUI thread);
  // nothing when this machine has none to show (no display, no app-mode browser).
  std::function<std::shared_ptr<WindowHost>(const WindowOptions&)> open_window;
  // For a page shown in the browser: a loop with file dialogs of their own; nothing where
  // the dialogs cannot be shown.
  std::function<std::shared_ptr<WindowHost>()> open_dialog_host;
};

// The services of this system, keeping what they remember (the desktop's consent to typing)
// in the data folder `data_dir`; the programs it starts get `user`, prepare_environment's
// answer. Called once, after ProcessEnd::prepare().
Platform make_platform(const std::filesystem::path& data_dir, const UserEnvironment& user);

// The settings the toolkits read from the environment alone, set for this process only: the
// answer holds the user's values of them, which every program this process starts gets back.
// The environment may be changed only while no other thread runs: call first in main.
UserEnvironment prepare_environment();

// The requests to end the process: SIGINT and SIGTERM on Linux; Ctrl+C or the console
// closing, the end of the session, and a close request to the program's hidden window (what
// taskkill without /F sends) on Windows.
class ProcessEnd {
 public:
  // Call first in main, before any thread starts (Linux blocks the exit signals for every
  // thread to come).
  static std::unique_ptr<ProcessEnd> prepare();
  virtual ~ProcessEnd() = default;

  // Runs `window` until it has closed; a request to end closes it as the user would.
  virtual void run_window(WindowHost& window) = 0;
  // Without a window: waits until a request to end arrives.
  virtual void wait() = 0;
};

}  // namespace tavlin
