// The Linux services: X11 for the desktop, the Secret Service for the key, PulseAudio, GIO,
// a GTK window with WebKitGTK, and the exit signals taken on the main thread.
#include <glib-unix.h>
#include <signal.h>

#include "base/logging.h"
#include "platform/linux/gio_desktop_services.h"
#include "platform/linux/gtk_loop_host.h"
#include "platform/linux/gtk_window_host.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/pulse_sound_player.h"
#include "platform/linux/secret_service_key_store.h"
#include "platform/null/null_mouse_settings.h"
#include "platform/null/null_update_handover.h"
#include "platform/platform.h"

namespace tavlin {

Platform make_platform() {
  Platform p;
  p.desktop = linux_desktop();
  p.key_stores = {std::make_shared<SecretServiceKeyStore>()};
  p.sound = std::make_shared<PulseSoundPlayer>();
  p.services = std::make_shared<GioDesktopServices>();
  // Wheel lines are no system setting on X11; only Windows hands an update over.
  p.mouse = std::make_shared<NullMouseSettings>();
  p.update_handover = std::make_shared<NullUpdateHandover>();
  p.exit = std::make_shared<SystemProcessExit>();
  p.open_window = [](const WindowOptions& o) -> std::shared_ptr<WindowHost> {
    return GtkWindowHost::create({o.start_url, o.storage_dir, o.desktop});
  };
  p.open_dialog_host = []() -> std::shared_ptr<WindowHost> { return GtkLoopHost::create(); };
  return p;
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
