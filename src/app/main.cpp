// The process entry and the composition root: the only place that creates the
// long-lived objects, in start-up order, and the only owner of them.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "app/version.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/settings.h"
#include "bridge/api.h"
#include "bridge/browser_start.h"
#include "bridge/http_bridge.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "net/http_client.h"
#include "platform/clock.h"
#include "platform/data_folder.h"
#include "platform/platform.h"
#include "platform/program_path.h"
#include "platform/single_instance.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/outcomes_job.h"
#include "stores/stats_store.h"
#include "update/self_update.h"
#include "update/update_check.h"
#include "x/tweet_inspector.h"

namespace tavlin {
namespace {

// Without the system's own protection the cookies' key is kept in the system's key store,
// else in a key file of the data folder.
std::shared_ptr<SecureStore> open_secure_store(const Platform& sys,
                                               const std::filesystem::path& data_dir) {
  std::vector<std::shared_ptr<KeyStore>> key_stores = sys.key_stores;
  if (!sys.sealer) key_stores.push_back(std::make_shared<FileKeyStore>(data_dir / "secret.key"));
  return std::make_shared<SecureStore>(std::move(key_stores), sys.sealer);
}

// A store that cannot be opened is logged and left out; the program runs without it.
template <class Store>
std::shared_ptr<Store> open_store(const char* name, const std::shared_ptr<Clock>& clock,
                                  const logging::Logger& log) {
  try {
    return std::make_shared<Store>(clock);
  } catch (const std::exception& e) {
    logging::log_error(log, spdlog::level::err, std::string("No se pudo abrir ") + name, e);
    return nullptr;
  }
}

// Follows the sends' outcomes in the background; absent when it cannot start.
std::unique_ptr<OutcomesJob> start_outcomes(const std::shared_ptr<GrowthStore>& growth,
                                            const std::shared_ptr<const HttpClient>& http,
                                            const Settings& settings,
                                            const std::shared_ptr<Clock>& clock,
                                            const logging::Logger& log) {
  try {
    auto outcomes = std::make_unique<OutcomesJob>(
        growth,
        [http, settings, clock](const std::string& tweet_id) {
          return fetch_tweet_stats(*http, settings, *clock, tweet_id);
        },
        clock);
    outcomes->start();
    return outcomes;
  } catch (const std::exception& e) {
    logging::log_error(log, spdlog::level::err, "No se pudo arrancar OutcomesJob", e);
    return nullptr;
  }
}

// One update check in the background; the bridge holds what it finds.
void start_update_check(const std::shared_ptr<Api>& api,
                        const std::shared_ptr<const HttpClient>& http, const Settings& settings) {
  std::thread([api, http, settings] {
    if (auto info = check_for_update(settings, *http, APP_VERSION)) {
      api->set_update_info(std::move(*info));
    }
  }).detach();
}

std::unique_ptr<RuntimeFile> write_runtime_file(const std::filesystem::path& data_dir,
                                                const HttpBridge& server,
                                                const logging::Logger& log) {
  try {
    return std::make_unique<RuntimeFile>(data_dir / RUNTIME_FILE_NAME, server);
  } catch (const std::exception& e) {
    logging::log_error(log, spdlog::level::err, "No se pudo escribir runtime.json", e);
    return nullptr;
  }
}

// What shows the page: a window (or, with the page in a browser, the loop the file
// dialogs need) and the browser's start file.
struct PageHosts {
  std::shared_ptr<WindowHost> window;
  std::shared_ptr<BrowserStart> browser;
};

// TAVLIN_UI chooses only how the page is shown: the window, the default browser, or
// nothing (the page is served for whoever reads runtime.json). A later start raises the
// window or opens the page again. A browser, the window's or the default one, gets a
// private file that forwards to the page, never the token itself: a command line is there
// for every user of the machine to read.
PageHosts show_page(const Platform& sys, const Settings& settings, const HttpBridge& server,
                    const std::filesystem::path& data_dir, InstanceGuard* guard,
                    const logging::Logger& log) {
  PageHosts hosts;
  hosts.browser = std::make_shared<BrowserStart>(data_dir / BROWSER_START_FILE_NAME,
                                                 server.page_url(), sys.services);
  if (settings.ui == "window") {
    hosts.window =
        sys.open_window({server.page_url(), [browser = hosts.browser] { return browser->write(); },
                         data_dir / "webview", sys.services});
    if (!hosts.window) log->warn("Sin ventana para la página: la abro en el navegador");
  }
  if (!hosts.window && settings.ui != "none") {
    // With the page in the browser the file dialogs still need a loop of their own, on a
    // desktop only (a window that could not open had none): without one the backup
    // operations answer cancel. It is there before the page is.
    if (settings.ui == "browser") hosts.window = sys.open_dialog_host();
    if (!hosts.browser->open()) {
      log->warn("No pude abrir la página en el navegador; está en {}/", server.origin());
    }
    if (guard != nullptr) {
      guard->set_raise_handler([browser = hosts.browser, log] {
        log->info("Otra instancia pidió la página: la abro en el navegador");
        browser->open();
      });
    }
  } else if (hosts.window && guard != nullptr) {
    guard->set_raise_handler([window = hosts.window] { window->present(); });
  }
  return hosts;
}

// What the command line asks: `--trigger` hands a press to the running instance.
struct CommandLine {
  bool trigger = false;
};

CommandLine read_command_line(int argc, char** argv, const logging::Logger& log) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trigger") {
      c.trigger = true;
    } else {
      log->warn("Argumento desconocido, ignorado: {}", arg);
    }
  }
  return c;
}

// `tavlin --trigger`: the running instance's reply as the exit status (0 when the press
// went to its gate). Without one running there is nobody to press for.
int hand_press_over(const SingleInstanceOutcome& instance, const logging::Logger& log) {
  if (instance.outcome != SingleInstanceOutcome::kind::other_running) {
    log->warn("No hay una instancia de Tavlin abierta a la que pasar la pulsación");
    return 1;
  }
  if (instance.reply == "ok") {
    log->info("Pulsación entregada a la instancia abierta");
    return 0;
  }
  if (instance.reply == "off") {
    log->warn("Tavlin está abierto pero detenido: la pulsación no se usó");
    return 2;
  }
  log->error("La instancia abierta no respondió a la pulsación");
  return 1;
}

// What a desktop's shortcut runs to press the trigger of this very program.
std::string shortcut_command() {
  std::error_code ec;
  const std::filesystem::path program = running_program_path(ec);
  if (ec) return "tavlin --trigger";
  const char* path = std::getenv("PATH");
  return trigger_command(program, path != nullptr ? path : "");
}

// Waits for the page's window to close, or without one for a request to end.
void run_until_exit(const PageHosts& hosts, const std::shared_ptr<Api>& api, ProcessEnd& end) {
  if (hosts.window) {
    hosts.window->set_closing_handler([api] { api->on_closing(); });
    end.run_window(*hosts.window);
  } else {
    end.wait();
  }
}

}  // namespace
}  // namespace tavlin

int main(int argc, char** argv) {
  using namespace tavlin;
  const UserEnvironment user_environment = prepare_environment();
  const std::unique_ptr<ProcessEnd> end = ProcessEnd::prepare();

  const ResourceSearch resources = resource_search();
  const auto& base_dir = resources.dir;
  logging::setup_logging();
  // TAVLIN_LOG=debug writes the debug records too (each send's step times among them).
  if (const char* level = std::getenv("TAVLIN_LOG"); level && std::string_view(level) == "debug") {
    logging::set_debug(true);
  }
  auto log = logging::get("main_web");
  const CommandLine command = read_command_line(argc, argv, log);
  if (!command.trigger) log->info("Arrancando Tavlin (webview)…");

  const auto data_dir = get_appdata_dir();
  SingleInstanceOutcome instance = ensure_single_instance(
      data_dir, command.trigger ? InstanceRequest::trigger : InstanceRequest::raise);
  if (command.trigger) {
    const int status = hand_press_over(instance, log);
    logging::flush();
    return status;
  }
  if (instance.outcome == SingleInstanceOutcome::kind::other_running) {
    log->info("Ya hay una instancia de Tavlin abierta; saliendo.");
    logging::flush();
    return 0;
  }
  keep_data_folder_private(data_dir);

  const Settings settings = load_settings();
  const Platform sys = make_platform(data_dir, user_environment);
  if (settings.ui != "none") sys.prepare_window();
  log->info("{}", sys.desktop.facilities.summary());
  auto clock = std::make_shared<SystemClock>();
  auto secure = open_secure_store(sys, data_dir);
  auto profiles = std::make_shared<ProfileManager>(get_config_path(), secure, clock);
  log->info("Recursos en {}; datos en {}", path_text(base_dir), path_text(data_dir));
  if (!resources.has_page) log->error("{}", missing_page_message(resources));

  if (instance.guard) {
    instance.guard->set_raise_handler(
        [log] { log->info("Otra instancia pidió traer la ventana al frente"); });
  }

  auto sound = std::make_shared<SoundManager>([profiles] { return profiles->config(); }, sys.sound);
  const auto stats = open_store<StatsStore>("StatsStore", clock, log);
  const auto growth = open_store<GrowthStore>("GrowthStore", clock, log);
  // Input, clipboard and title follow the display, whatever shows the page.
  const auto clipboard = sys.desktop.clipboard;        // the bridge's clipboard_set shares it
  const auto window_title = sys.desktop.window_title;  // and the window guard's probe the title
  auto engine = std::make_shared<MacroEngine>(EngineParts{.profiles = profiles,
                                                          .desktop = sys.desktop,
                                                          .settings = settings,
                                                          .clock = clock,
                                                          .sound = sound,
                                                          .stats = stats,
                                                          .growth = growth});
  if (instance.guard) {
    instance.guard->set_trigger_handler([engine, log] {
      const bool taken = engine->press();
      log->info(taken ? "Pulsación recibida de «tavlin --trigger»"
                      : "Pulsación de «tavlin --trigger» con Tavlin detenido: ignorada");
      return taken;
    });
  }
  // One HTTP client for every outside request of the process.
  const std::shared_ptr<const HttpClient> http = make_http_client();
  const std::unique_ptr<OutcomesJob> outcomes = start_outcomes(growth, http, settings, clock, log);
  auto api = std::make_shared<Api>(
      ApiParts{profiles, engine, sound, secure, stats, growth, clock,
               std::make_shared<const Settings>(settings), clipboard, sys.services, sys.mouse,
               std::make_shared<SelfUpdater>(settings, sys.update_handover, data_dir, program_dir(),
                                             MAX_ARCHIVE_BYTES, http),
               sys.exit, base_dir, window_title, http, sys.desktop.facilities, shortcut_command()},
      APP_VERSION);
  start_update_check(api, http, settings);

  const auto web_dir = base_dir / "web";
  // Without the page the bridge is still served; "/" is then not found.
  const auto start_page = resources.has_page ? _prepare_index(web_dir, APP_VERSION) : "";
  auto server = std::make_unique<HttpBridge>(api, web_dir, start_page);
  // The window, or the dialogs' loop, before anyone is told where the page is: opening the
  // toolkit takes a moment, and a backup asked for meanwhile would find no dialog.
  const PageHosts hosts = show_page(sys, settings, *server, data_dir, instance.guard.get(), log);
  if (hosts.window) api->set_window(hosts.window);
  const std::unique_ptr<RuntimeFile> runtime = write_runtime_file(data_dir, *server, log);
  log->info("Página en {}/ (la dirección con el token está en {})", server->origin(),
            RUNTIME_FILE_NAME);
  run_until_exit(hosts, api, *end);

  // No page call may run once the stores are closed: the server goes first. With a
  // window, on_closing already ran when it closed; it is safe to run again.
  server->stop();
  if (runtime) runtime->remove();
  hosts.browser->remove();
  api->on_closing();
  logging::flush();
  instance.guard.reset();
  // Background threads (outcomes job, engine timers, sound) are daemons: the process ends
  // without joining them.
  std::_Exit(0);
}
