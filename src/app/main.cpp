// The process entry and the composition root: the only place that creates the
// long-lived objects, in start-up order, and the only owner of them.
#include <signal.h>

#include <cstdlib>
#include <memory>

#include "app/logging.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/single_instance.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "platform/clock.h"
#include "platform/linux/secret_service_key_store.h"

namespace {

// SIGINT and SIGTERM are taken by sigwait on the main thread; blocking them before any
// thread starts keeps every other thread out of their way.
sigset_t block_exit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

}  // namespace

int main() {
  using namespace tavlin;
  const sigset_t exit_signals = block_exit_signals();

  const auto base_dir = resource_base_dir();
  logging::setup_logging();
  auto log = logging::get("main_web");
  log->info("Arrancando Tavlin (webview)…");

  const auto data_dir = get_appdata_dir();
  SingleInstanceOutcome instance = ensure_single_instance(data_dir);
  if (instance.outcome == SingleInstanceOutcome::kind::other_running) {
    log->info("Ya hay una instancia de Tavlin abierta; saliendo.");
    logging::flush();
    return 0;
  }

  const Settings settings = load_settings();
  auto clock = std::make_shared<SystemClock>();
  auto secure = std::make_shared<SecureStore>(std::vector<std::shared_ptr<KeyStore>>{
      std::make_shared<SecretServiceKeyStore>(),
      std::make_shared<FileKeyStore>(data_dir / "secret.key")});
  auto profiles = std::make_shared<ProfileManager>(get_config_path(), secure, clock);
  log->info("Recursos en {}; datos en {}", base_dir.string(), data_dir.string());

  if (instance.guard) {
    instance.guard->set_raise_handler(
        [log] { log->info("Otra instancia pidió traer la ventana al frente"); });
  }

  int sig = 0;
  sigwait(&exit_signals, &sig);
  log->info("Cerrando Tavlin (señal {})", sig);
  profiles->flush();
  logging::flush();
  instance.guard.reset();
  // Background threads are daemons: the process ends without joining them.
  std::_Exit(0);
}
