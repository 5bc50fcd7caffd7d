// The Linux services: X11 or Wayland for the desktop, the Secret Service for the key,
// PulseAudio, GIO, a GTK window with WebKitGTK from the window module, and the exit signals
// taken on the main thread.
#include <glib-unix.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/logging.h"
#include "base/paths.h"
#include "platform/linux/gio_desktop_services.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/own_environment.h"
#include "platform/linux/pulse_sound_player.h"
#include "platform/linux/secret_service_key_store.h"
#include "platform/linux/software_rendering.h"
#include "platform/linux/window_module.h"
#include "platform/null/null_mouse_settings.h"
#include "platform/null/null_update_handover.h"
#include "platform/platform.h"

namespace tavlin {
namespace {

// The window module, opened the first time a window or a dialog host is asked for.
class LazyWindowModule {
 public:
  const WindowModule* get() {
    std::call_once(once_, [this] {
      module_ =
          load_window_module(window_module_candidates(program_dir(), TAVLIN_WINDOW_MODULE_DIR));
    });
    return module_;
  }

 private:
  std::once_flag once_;
  const WindowModule* module_ = nullptr;
};

}  // namespace

Platform make_platform(const std::filesystem::path& data_dir, const UserEnvironment& user) {
  Platform p;
  p.desktop = linux_desktop(data_dir);
  p.key_stores = {std::make_shared<SecretServiceKeyStore>()};
  p.sound = std::make_shared<PulseSoundPlayer>();
  p.services = std::make_shared<GioDesktopServices>(user);
  // Wheel lines are no system setting on X11; only Windows hands an update over.
  p.mouse = std::make_shared<NullMouseSettings>();
  p.update_handover = std::make_shared<NullUpdateHandover>();
  p.exit = std::make_shared<SystemProcessExit>();
  auto module = std::make_shared<LazyWindowModule>();
  // Linking GTK and WebKitGTK into the process is some 60 ms of the start: a thread of its
  // own does it while the core opens its files and stores. A thread the core starts meanwhile
  // waits for the linking to end (a new thread's set-up takes the loader's lock).
  p.prepare_window = [module] { std::thread([module] { module->get(); }).detach(); };
  p.open_window = [module](const WindowOptions& o) -> std::shared_ptr<WindowHost> {
    const WindowModule* m = module->get();
    if (m == nullptr) return nullptr;
    return m->open_window({o.start_url, o.storage_dir, o.desktop});
  };
  p.open_dialog_host = [module]() -> std::shared_ptr<WindowHost> {
    const WindowModule* m = module->get();
    return m != nullptr ? m->open_dialog_host() : nullptr;
  };
  return p;
}

UserEnvironment prepare_environment() {
  // The page's script runs once at the start and then on each answer of the bridge, never
  // long enough for JavaScriptCore's compilers to pay: its interpreter alone leaves the page
  // as quick to show and as cheap at rest, and its process keeps some 9 MB less, the
  // compilers' own code and the code they would make. A value the user set stays.
  //
  // WebKit's page process frees large blocks while it loads and draws the page; on each, glibc
  // raises its trim threshold to twice the block, so the top of the heap keeps what it freed:
  // some 3.5 MB the process holds unused once the page is up. glibc's starting trim threshold,
  // fixed, gives it back. Fixed thresholds would map every block from 128 KiB on by itself,
  // faulted in anew each time (a few thousand faults more while the page loads): blocks from
  // 1 MiB on are. glibc reads the variable when a process starts: this one has started, so it
  // is for WebKit's processes alone.
  static constexpr OwnVariable PAGE_PROCESSES[] = {
      {"JSC_useJIT", "0"},
      {"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=1048576"},
  };
  UserEnvironment user = set_own_variables(PAGE_PROCESSES);
  // Without a GPU the window module draws the page without compositing, yet GDK probes GLX
  // when it opens the display, WebKit checks its DMA-BUF renderer when it makes its web
  // context and asks GL for the render node it hands its page process, each loading the
  // software GL driver (Mesa with LLVM) into the program: some 70 ms of the start and 15 MB
  // for a path the window never takes. Naming a render node that does not exist tells WebKit
  // there is none. A value the user set stays. They are for this process's toolkits alone:
  // a browser or file manager started from here gets the user's environment back. A
  // variable more of the kind is one line more.
  static constexpr OwnVariable SOFTWARE_RENDERING[] = {
      {"GDK_GL", "disable"},
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/none"},
  };
  if (!software_rendering(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri")) return user;
  for (UserVariable& v : set_own_variables(SOFTWARE_RENDERING)) user.push_back(std::move(v));
  return user;
}

namespace {

class SignalEnd final : public ProcessEnd {
 public:
  SignalEnd() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }

  void run_window(WindowHost& window) override {
    // The toolkit starts threads of its own that do not keep the exit signals blocked, so
    // with the toolkit they are taken by GLib's handler on its loop: the window closes as
    // the user would close it, and the loop then returns here.
    struct exit_request {
      WindowHost* window;
      int sig;
    };
    const auto on_signal = +[](gpointer data) -> gboolean {
      auto* r = static_cast<exit_request*>(data);
      logging::get("main_web")->info("Cerrando Tavlin (señal {})", r->sig);
      r->window->close();
      return G_SOURCE_CONTINUE;  // removed below, once the loop has returned
    };
    exit_request on_term{&window, SIGTERM}, on_int{&window, SIGINT};
    const guint term_source = g_unix_signal_add(SIGTERM, on_signal, &on_term);
    const guint int_source = g_unix_signal_add(SIGINT, on_signal, &on_int);
    pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
    window.run();
    g_source_remove(term_source);
    g_source_remove(int_source);
  }

  void wait() override {
    int sig = 0;
    sigwait(&signals_, &sig);
    logging::get("main_web")->info("Cerrando Tavlin (señal {})", sig);
  }

 private:
  // Taken by sigwait on the main thread; blocked before any thread starts, which keeps
  // every other thread out of their way.
  sigset_t signals_;
};

}  // namespace

std::unique_ptr<ProcessEnd> ProcessEnd::prepare() {
  return std::make_unique<SignalEnd>();
}

}  // namespace tavlin
