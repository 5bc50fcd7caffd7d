// The window host: the shared rules of every backend (dispatch, closing once, dialogs that
// never leave a caller waiting) on the inert host and the toolkit's windowless one, and the
// real GTK + WebKitGTK window under a private X server, showing pages from a loopback server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "platform/chooser_keys.h"
#include "platform/linux/gio_desktop_services.h"
#include "platform/linux/gtk_loop_host.h"
#include "platform/linux/gtk_window_host.h"
#include "platform/linux/page_fonts.h"
#include "platform/linux/window_module.h"
#include "platform/null/null_window_host.h"
#include "platform/window_session.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using test::eventually;
using test::LoopbackServer;
using test::Reply;
using test::WindowSession;

const auto* const desktop_session = ::testing::AddGlobalTestEnvironment(new WindowSession);

// ---- the shared rules, on the inert host

TEST(FileFilter, ReadsTheLabelAndThePatternsOfADialogFilter) {
  struct Case {
    std::string text;
    std::vector<std::string> patterns;
  };
  const std::vector<Case> cases = {
      {"JSON (*.json)", {"*.json"}},
      {"Imágenes (*.png;*.jpg)", {"*.png", "*.jpg"}},
      {"Textos (*.txt *.md)", {"*.txt", "*.md"}},
      {"Todos los archivos", {}},
      {"Roto (*.json", {}},
  };
  for (const auto& c : cases) {
    const FileFilter f = FileFilter::parse(c.text);
    EXPECT_EQ(f.label, c.text);
    EXPECT_EQ(f.patterns, c.patterns) << c.text;
  }
}

// Work dispatched before and during the loop runs in order on the GUI thread; two closes
// run the closing handler once; once closed, work is dropped at once.
void check_loop_rules(WindowHost& host) {
  const auto gui = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  auto record = [&](int i) {
    return [&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    };
  };
  std::atomic<int> closings{0};
  std::thread::id closing_thread;
  host.set_closing_handler([&] {
    closing_thread = std::this_thread::get_id();
    ++closings;
  });
  host.dispatch(record(0));  // before the loop: waits for it
  std::thread other([&] {
    for (int i = 1; i <= 50; ++i) host.dispatch(record(i));
    host.close();
    host.close();
  });
  host.run();
  other.join();

  ASSERT_EQ(order.size(), 51u);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& t : threads) EXPECT_EQ(t, gui);
  EXPECT_EQ(closings.load(), 1);
  EXPECT_EQ(closing_thread, gui);

  // After the window has gone, work is dropped at once, not kept for a loop that never comes.
  auto token = std::make_shared<int>(0);
  host.dispatch([token] { ++*token; });
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(*token, 0);
}

TEST(NullWindowHost, RunsDispatchedWorkInOrderOnItsLoopAndClosesOnce) {
  NullWindowHost host;
  check_loop_rules(host);
}

TEST(NullWindowHost, DialogsAnswerNothingAndNeverLeaveTheCallerWaiting) {
  auto host = std::make_unique<NullWindowHost>();
  std::optional<std::optional<WindowHost::Path>> saved, opened;
  std::thread caller([&] {
    saved = host->save_file_dialog("Exportar", "tavlin-backup.json", "JSON (*.json)");
    opened = host->open_file_dialog("Importar", "JSON (*.json)");
    host->close();
  });
  host->run();
  caller.join();
  ASSERT_TRUE(saved && opened);
  EXPECT_FALSE(*saved);
  EXPECT_FALSE(*opened);

  // On the GUI thread itself a dialog cannot be waited for: nothing, at once.
  EXPECT_FALSE(host->open_file_dialog("Importar", "JSON (*.json)"));

  // A dialog asked for after the window closed answers nothing instead of hanging.
  auto late = std::async(std::launch::async,
                         [&] { return host->open_file_dialog("Importar", "JSON (*.json)"); });
  ASSERT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(late.get());
}

TEST(NullWindowHost, RunIsRefusedOffTheGuiThread) {
  NullWindowHost host;
  test::LogCapture logs;
  std::thread other([&] { host.run(); });  // returns at once instead of looping there
  other.join();
  EXPECT_TRUE(logs.contains("El bucle de la ventana solo corre en el hilo que la creó"));
}

TEST(WebOrigin, NamesSchemeHostAndPortOfWebAddressesOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:8123/#token=abc", "http://127.0.0.1:8123"},
      {"HTTP://127.0.0.1:8123/x?y=1", "http://127.0.0.1:8123"},
      {"http://127.0.0.1/", "http://127.0.0.1:80"},
      {"https://Example.COM/a", "https://example.com:443"},
      {"http://[::1]:8123/", "http://[::1]:8123"},
      // What only looks like the loopback page goes elsewhere.
      {"http://127.0.0.1:8123@evil.example/", "http://evil.example:80"},
      {"http://127.0.0.1:8123.evil.example/", ""},
      {"http://127.0.0.1:81234/", ""},
      {"file:///etc/passwd", ""},
      {"about:blank", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,<p>x</p>", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(web_origin(url), origin) << url;
}

TEST(SoftwareRendering, IsTakenFromTheEnvironmentAndTheRenderNodes) {
  test::TempDir with_gpu, without_gpu, only_card;
  std::ofstream(with_gpu.path() / "card0").put('\n');
  std::ofstream(with_gpu.path() / "renderD128").put('\n');
  std::ofstream(only_card.path() / "card0").put('\n');
  struct Case {
    const char* env;
    std::filesystem::path dri;
    bool software;
  };
  const std::vector<Case> cases = {
      {nullptr, with_gpu.path(), false},
      {nullptr, without_gpu.path(), true},
      {nullptr, only_card.path(), true},  // a display card that does not render
      {nullptr, without_gpu.path() / "missing", true},
      {"1", with_gpu.path(), true},
      {"true", with_gpu.path(), true},
      {"0", with_gpu.path(), false},
      {"FALSE", with_gpu.path(), false},
      {"", with_gpu.path(), false},
      {"0", without_gpu.path(), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(software_rendering(c.env, c.dri), c.software)
        << (c.env != nullptr ? c.env : "(unset)") << " " << c.dri;
  }
}

TEST(WindowModule, IsLookedForBesideTheProgramThenInTheInstalledLibraryFolder) {
  EXPECT_EQ(window_module_candidates("/usr/bin", "../lib/x86_64-linux-gnu/tavlin"),
            (std::vector<std::filesystem::path>{
                "/usr/bin/tavlin-window-gtk.so",
                "/usr/lib/x86_64-linux-gnu/tavlin/tavlin-window-gtk.so"}));
  EXPECT_EQ(window_module_candidates("/opt/t", ""),
            (std::vector<std::filesystem::path>{"/opt/t/tavlin-window-gtk.so"}));
}

TEST(WindowModule, OpensTheFirstModuleFoundAndSaysWhyWhenThereIsNone) {
  test::TempDir dir;
  {
    test::LogCapture logs;
    EXPECT_EQ(load_window_module({dir.path() / "a.so", dir.path() / "b.so"}), nullptr);
    EXPECT_TRUE(logs.contains("Falta el módulo de la ventana"));
    EXPECT_TRUE(logs.contains((dir.path() / "b.so").string()));
  }
  std::ofstream(dir.path() / "broken.so") << "no es un módulo";
  {
    test::LogCapture logs;
    EXPECT_EQ(load_window_module({dir.path() / "broken.so", TAVLIN_WINDOW_MODULE}), nullptr);
    EXPECT_TRUE(logs.contains("No se pudo cargar el módulo de la ventana"));
  }
  test::LogCapture logs;
  const WindowModule* module = load_window_module({dir.path() / "a.so", TAVLIN_WINDOW_MODULE});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->abi, WINDOW_MODULE_ABI);
  EXPECT_TRUE(logs.contains("Módulo de la ventana cargado de"));
  // The module's windowless host runs the shared loop rules like the one linked in.
  TAVLIN_NEED_DESKTOP();
  std::unique_ptr<WindowHost> host = module->open_dialog_host();
  ASSERT_NE(host, nullptr);
  check_loop_rules(*host);
}

// ---- the real window

constexpr const char* PAGE_COLOUR = "#2E7D32";

// A page that reports once it has painted: what its text and its input let the user
// select, the address fragment it was given and how often it has been opened before
// (kept in its local storage). Two links leave the page; with "navigate" in the fragment
// the page also tries to leave by script.
std::string test_page(const std::string& other) {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>página</title><style>
html, body { margin: 0; height: 100%; background: )" +
         std::string(PAGE_COLOUR) + R"(; }
a { position: absolute; top: 40px; width: 200px; height: 100px; background: #fff; }
#away { left: 40px; } #blank { left: 300px; }
</style></head><body>
<a id="away" href=")" +
         other + R"(/away">fuera</a>
<a id="blank" href=")" +
         other + R"(/blank" target="_blank">nueva</a>
<p id="text" style="margin-top: 200px">Texto</p><input id="field" value="x">
<script>
const seen = localStorage.getItem('visits') || '0';
localStorage.setItem('visits', String(Number(seen) + 1));
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  const select = (id) => getComputedStyle(document.getElementById(id)).webkitUserSelect;
  fetch('/loaded?text=' + select('text') + '&field=' + select('field') + '&visits=' + seen +
        '&hash=' + encodeURIComponent(location.hash));
  if (location.hash.includes('navigate')) setTimeout(() => { location.href = ')" +
         other + R"(/script'; }, 0);
})));
</script></body></html>)";
}

// WebKit keeps connections open after the window has gone; the servers close each one so
// that they stop at once at the end of a test.
Reply closing(std::string body, std::string type = "text/html") {
  return Reply(200, std::move(body), std::move(type), {{"Connection", "close"}});
}

// Serves the test page and records its report; "/" can be held back to see the window
// before the page paints.
class PageServer {
 public:
  explicit PageServer(std::string other = "http://127.0.0.1:9") : page_(test_page(other)) {
    server_.on("GET", "/", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
      res.set_header("Connection", "close");
      res.set_content(page_, "text/html; charset=utf-8");
    });
    server_.on("GET", "/loaded", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      reports_.push_back(req.params);
      res.set_header("Connection", "close");
      res.set_content("ok", "text/plain");
    });
  }
  ~PageServer() { release(); }

  std::string start_url(const std::string& fragment = "token=abc") const {
    return server_.url() + "/#" + fragment;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::size_t page_requests() const { return server_.hits("/"); }
  // The report of the n-th load (0 first), once it has come.
  std::optional<std::multimap<std::string, std::string>> report(std::size_t n = 0) {
    eventually(
        [&] {
          std::lock_guard lock(mutex_);
          return reports_.size() > n;
        },
        20.0);
    std::lock_guard lock(mutex_);
    if (reports_.size() <= n) return std::nullopt;
    return reports_[n];
  }

 private:
  LoopbackServer server_;
  std::string page_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::multimap<std::string, std::string>> reports_;
};

std::string value(const std::multimap<std::string, std::string>& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? "" : it->second;
}

// Runs the window's loop on this (the GUI) thread while `drive` works from another thread;
// the window is closed when `drive` returns, however it returns.
void run_window(WindowHost& host, const std::function<void()>& drive) {
  std::thread driver([&] {
    drive();
    host.close();
  });
  host.run();
  driver.join();
}

std::unique_ptr<GtkWindowHost> open_host(const std::string& start_url,
                                         const std::filesystem::path& storage,
                                         std::shared_ptr<DesktopServices> desktop = nullptr) {
  return GtkWindowHost::create({start_url, storage, std::move(desktop)});
}

std::string wait_for_window(const std::string& title = "Tavlin") {
  std::optional<std::string> id;
  eventually([&] { return (id = test::find_window(title)).has_value(); }, 20.0);
  return id.value_or("");
}

// The colour at the centre of the window, once it is `colour` (or the last one seen).
std::string wait_for_centre(const std::string& id, const std::string& colour,
                            const std::filesystem::path& png) {
  std::string seen;
  eventually(
      [&] {
        const auto g = test::window_geometry(id);
        if (!g || !test::screenshot(png)) return false;
        seen = test::pixel(png, g->x + g->width / 2, g->y + g->height - 60);
        return seen == colour;
      },
      20.0);
  return seen;
}

std::filesystem::path build_dir() {
  const char* dir = std::getenv("TAVLIN_TEST_BINARY_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

TEST(GtkWindowHost, OpensTheWindowAndShowsTheBackgroundThenTheLoopbackPage) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  page.hold();
  logging::set_debug(true);
  test::LogCapture logs;
  auto host = open_host(page.start_url(), dir / "webview");
  ASSERT_TRUE(host);

  run_window(*host, [&] {
    const std::string id = wait_for_window();
    ASSERT_FALSE(id.empty()) << "no window titled Tavlin";
    const auto g = test::window_geometry(id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 1240);
    EXPECT_EQ(g->height, 820);
    EXPECT_EQ(test::window_min_size(id), "940x640");
    // The names the desktop matches with the desktop entry, and the installed icon.
    const auto& x = WindowSession::current()->x();
    EXPECT_NE(x.run("xprop -id " + id + " WM_CLASS").output.find("\"Tavlin\""), std::string::npos);
    EXPECT_NE(x.run("xprop -id " + id + " _NET_WM_ICON").output.find("_NET_WM_ICON(CARDINAL)"),
              std::string::npos);

    // While the page is held back the window shows its own background, not white.
    ASSERT_TRUE(eventually([&] { return page.page_requests() > 0; }, 20.0));
    EXPECT_EQ(wait_for_centre(id, "#0A0B0F", dir / "before.png"), "#0A0B0F");

    page.release();
    const auto report = page.report();
    ASSERT_TRUE(report);
    EXPECT_EQ(value(*report, "text"), "none");
    EXPECT_EQ(value(*report, "field"), "text");
    EXPECT_EQ(value(*report, "hash"), "#token=abc");
    EXPECT_EQ(wait_for_centre(id, PAGE_COLOUR, dir / "after.png"), PAGE_COLOUR);
  });
  logging::set_debug(false);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "webview"));
  // Where the start's time went: every step once, in the order they come, on one debug line.
  std::string start;
  for (const auto& line : logs.lines()) {
    if (line.find("Arranque de la ventana") != std::string::npos) start += line;
  }
  const std::vector<std::string> steps = {"toolkit",           "contexto web",
                                          "vista web",         "carga pedida",
                                          "ventana mostrada",  "página pedida al proceso web",
                                          "primera respuesta", "página cargada"};
  std::size_t at = 0;
  for (const auto& step : steps) {
    const auto found = start.find(" " + step + " ", at);
    EXPECT_NE(found, std::string::npos) << step << " in: " << start;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(start.find("toolkit", start.find("toolkit") + 1), std::string::npos) << start;
}

TEST(GtkWindowHost, DispatchRunsOnTheGuiThreadAndCloseFromAnotherThreadClosesOnce) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  auto host = open_host(page.start_url(), dir / "webview");
  ASSERT_TRUE(host);
  const auto gui = std::this_thread::get_id();
  std::atomic<int> closings{0};
  std::atomic<bool> closing_on_gui{false};
  host->set_closing_handler([&] {
    closing_on_gui = std::this_thread::get_id() == gui;
    ++closings;
  });
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::string id;

  run_window(*host, [&] {
    id = wait_for_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(page.report());
    for (int i = 0; i < 50; ++i) {
      host->dispatch([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(mutex);
      return order.size() == 50;
    }));
    std::thread a([&] { host->close(); });
    std::thread b([&] { host->close(); });
    a.join();
    b.join();
  });

  EXPECT_EQ(closings.load(), 1);
  EXPECT_TRUE(closing_on_gui.load());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& t : threads) EXPECT_EQ(t, gui);
  EXPECT_TRUE(eventually([] { return !test::find_window("Tavlin"); }));
  auto token = std::make_shared<int>(0);
  host->dispatch([token] { ++*token; });
  EXPECT_EQ(token.use_count(), 1);  // dropped, not queued for a loop that has ended
}

TEST(GtkWindowHost, TheWindowManagersCloseButtonRunsTheClosingHandler) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  auto host = open_host(page.start_url(), dir / "webview");
  ASSERT_TRUE(host);
  std::atomic<int> closings{0};
  host->set_closing_handler([&] { ++closings; });
  std::atomic<bool> closed_by_request{false};

  std::thread driver([&] {
    const std::string id = wait_for_window();
    if (!id.empty() && page.report() && test::send_delete_request(id)) {
      closed_by_request = eventually([&] { return closings.load() > 0; });
    }
    host->close();  // ends the test even when the request went nowhere
  });
  host->run();
  driver.join();
  EXPECT_TRUE(closed_by_request.load());
  EXPECT_EQ(closings.load(), 1);
}

TEST(GtkWindowHost, PresentBringsBackAMinimisedWindow) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  auto host = open_host(page.start_url(), dir / "webview");
  ASSERT_TRUE(host);
  run_window(*host, [&] {
    const std::string id = wait_for_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(page.report());
    auto viewable = [&] {
      const auto g = test::window_geometry(id);
      return g && g->viewable;
    };
    ASSERT_TRUE(eventually(viewable));
    WindowSession::current()->x().run("xdotool windowminimize --sync " + id);
    ASSERT_TRUE(eventually([&] { return !viewable(); }));
    host->present();
    EXPECT_TRUE(eventually(viewable));
  });
}

TEST(GtkWindowHost, NavigationAwayFromThePageIsRefusedAndLinksGoToTheBrowser) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  LoopbackServer other;
  for (const char* path : {"/away", "/blank", "/script"})
    other.reply("GET", path, closing("<p>x</p>"));
  PageServer page(other.url());
  auto host = open_host(page.start_url("token=abc&navigate"), dir / "webview",
                        std::make_shared<GioDesktopServices>());
  ASSERT_TRUE(host);
  WindowSession::current()->clear_opened();
  test::LogCapture logs;

  run_window(*host, [&] {
    const std::string id = wait_for_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(page.report());
    // The page's own attempt to leave is refused and opens nothing.
    EXPECT_TRUE(
        eventually([&] { return logs.contains("Navegación fuera de la página rechazada"); }));

    const auto g = test::window_geometry(id);
    ASSERT_TRUE(g);
    auto click = [&](int x, int y) {
      WindowSession::current()->x().run("xdotool mousemove " + std::to_string(g->x + x) + " " +
                                        std::to_string(g->y + y) + " click 1");
    };
    click(140, 90);  // the link to another origin
    EXPECT_TRUE(eventually([&] { return WindowSession::current()->opened().size() == 1; }));
    click(400, 90);  // the link with target _blank
    EXPECT_TRUE(eventually([&] { return WindowSession::current()->opened().size() == 2; }));
    // A navigation that went ahead would reach the other server within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wait_for_centre(id, PAGE_COLOUR, dir / "still.png"), PAGE_COLOUR);
  });

  EXPECT_EQ(WindowSession::current()->opened(),
            (std::vector<std::string>{other.url() + "/away", other.url() + "/blank"}));
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ(page.page_requests(), 1u);
}

// Runs `read` on the host's loop and waits for its answer; nothing when the loop did not
// get to it in time or dropped it (the window closing).
template <class Read>
auto on_loop(WindowHost& host, Read read) -> std::optional<decltype(read())> {
  using Value = decltype(read());
  auto answer = std::make_shared<std::promise<Value>>();
  auto value = answer->get_future();
  host.dispatch([answer, read] { answer->set_value(read()); });
  if (value.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  try {
    return value.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

// The toolkit's visible file chooser titled `title`, read on its loop; null when there is none.
GtkFileChooser* chooser_titled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    const char* t = gtk_window_get_title(window);
    if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_mapped(GTK_WIDGET(window)) && t != nullptr &&
        title == t) {
      found = GTK_FILE_CHOOSER(window);
    }
  }
  g_list_free(windows);
  return found;
}

// What the location field of the chooser titled `title` shows, as a user reads it on the
// screen; nothing while the field does not have the focus.
std::optional<std::string> location_text(WindowHost& host, const std::string& title) {
  return on_loop(host,
                 [title]() -> std::optional<std::string> {
                   GtkFileChooser* chooser = chooser_titled(title);
                   if (chooser == nullptr) return std::nullopt;
                   GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
                   if (focus == nullptr || !GTK_IS_ENTRY(focus) || GTK_IS_SEARCH_ENTRY(focus))
                     return std::nullopt;
                   return std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
                 })
      .value_or(std::nullopt);
}

// Picks `file` in the open dialog titled `title` as a user does, by typing its path and
// pressing Enter (enter_chooser_path), once the chooser shows the file's folder (put there
// through its own call, as a program that remembers the folder does). False when the dialog
// never showed or never took the path.
bool choose_file(WindowHost& host, const std::string& title, const std::filesystem::path& file) {
  const std::string dialog = wait_for_window(title);
  if (dialog.empty()) return false;
  const std::string folder = file.parent_path().string();
  const auto in_folder = on_loop(host, [title, folder] {
    GtkFileChooser* chooser = chooser_titled(title);
    return chooser != nullptr && gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  });
  if (!in_folder.value_or(false)) return false;
  return test::enter_chooser_path(WindowSession::current()->x(), dialog,
                                  "./" + file.filename().string(),
                                  [&] { return location_text(host, title); });
}

// Drives the save and open dialogs of `host`, run on this thread: the chosen path, a cancel,
// and a dialog still open when the host closes.
void check_file_dialogs(WindowHost& host, const test::TempDir& dir, bool has_window) {
  // The file to open, alone in its folder.
  const auto chosen = dir / "copias" / "elegido.json";
  std::filesystem::create_directories(chosen.parent_path());
  test::write_file(chosen, "{}");
  const auto& x = WindowSession::current()->x();
  using Answer = std::optional<WindowHost::Path>;
  // Focuses the dialog titled `title` and sends it keys; false when it never showed.
  auto keys = [&](const std::string& title, const std::string& xdotool_keys) {
    const std::string dialog = wait_for_window(title);
    if (dialog.empty()) return false;
    x.run("xdotool windowactivate --sync " + dialog + " " + xdotool_keys);
    return true;
  };
  // The dialog's answer, once its window has gone; a dialog that does not answer is taken
  // down with the main window, so a failing test still ends.
  auto answer_of = [&](std::future<Answer>& f, const std::function<void()>& retry = {}) {
    for (int i = 0;
         i < 20 && f.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready; ++i) {
      if (retry) retry();
    }
    if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog did not answer";
      host.close();
    }
    eventually(
        [] { return !test::find_window("Guardar copia") && !test::find_window("Abrir copia"); });
    return f.get();
  };
  std::optional<Answer> saved, opened, cancelled, closed;

  run_window(host, [&] {
    if (has_window) {
      ASSERT_FALSE(wait_for_window().empty());
    }
    auto save = std::async(std::launch::async, [&] {
      return host.save_file_dialog("Guardar copia", "tavlin-backup.json", "JSON (*.json)");
    });
    // The name field holds the offered name: Enter takes it as it is.
    EXPECT_TRUE(keys("Guardar copia", "key Return"));
    saved = answer_of(save, [&] { x.run("xdotool key Return"); });

    auto open = std::async(std::launch::async,
                           [&] { return host.open_file_dialog("Abrir copia", "JSON (*.json)"); });
    EXPECT_TRUE(choose_file(host, "Abrir copia", chosen));
    // An Enter the chooser passed over while busy is pressed again, only while the dialog
    // still shows the path.
    opened = answer_of(open, [&] {
      if (location_text(host, "Abrir copia") == "./" + chosen.filename().string())
        x.run("xdotool key Return");
    });

    auto cancel = std::async(std::launch::async,
                             [&] { return host.open_file_dialog("Abrir copia", "JSON (*.json)"); });
    EXPECT_TRUE(keys("Abrir copia", "key Escape"));
    cancelled = answer_of(cancel);

    // A dialog still open when the window goes answers nothing.
    auto pending = std::async(
        std::launch::async, [&] { return host.open_file_dialog("Abrir copia", "JSON (*.json)"); });
    EXPECT_FALSE(wait_for_window("Abrir copia").empty());
    host.close();
    closed = answer_of(pending);
  });

  ASSERT_TRUE(saved && opened && cancelled && closed);
  ASSERT_TRUE(*saved);
  EXPECT_EQ((*saved)->filename(), "tavlin-backup.json");
  EXPECT_EQ(*opened, chosen);
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(*closed);
}

TEST(GtkWindowHost, FileDialogsAnswerTheChosenPathOrNothing) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  auto host = open_host(page.start_url(), dir / "webview");
  ASSERT_TRUE(host);
  check_file_dialogs(*host, dir, true);
}

TEST(GtkLoopHost, RunsDispatchedWorkInOrderOnItsLoopAndClosesOnce) {
  TAVLIN_NEED_DESKTOP();
  auto host = GtkLoopHost::create();
  ASSERT_TRUE(host);
  check_loop_rules(*host);
}

// With the page in the browser, the dialogs are the desktop's own windows, with no parent.
TEST(GtkLoopHost, FileDialogsWithoutAWindowAnswerTheChosenPathOrNothing) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  auto host = GtkLoopHost::create();
  ASSERT_TRUE(host);
  check_file_dialogs(*host, dir, false);
  EXPECT_FALSE(test::find_window("Tavlin"));  // no window of its own at any time
}

TEST(GtkWindowHost, TheWebProfileKeepsLocalStorageBetweenRuns) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  PageServer page;
  for (const char* visits : {"0", "1"}) {
    auto host = open_host(page.start_url(), dir / "webview");
    ASSERT_TRUE(host);
    const std::size_t n = visits[0] == '0' ? 0 : 1;
    run_window(*host, [&] {
      const auto report = page.report(n);
      ASSERT_TRUE(report);
      EXPECT_EQ(value(*report, "visits"), visits);
    });
  }
}

TEST(GtkWindowHost, AProfileFolderThatCannotBeMadeFallsBackToWebKitsOwn) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  test::write_file(dir / "file", "x");  // a file where the folder's parent should be
  PageServer page;
  test::LogCapture logs;
  auto host = open_host(page.start_url(), dir / "file" / "webview");
  ASSERT_TRUE(host);
  run_window(*host, [&] { EXPECT_TRUE(page.report()); });
  EXPECT_TRUE(logs.contains("No se pudo crear la carpeta del navegador"));
}

// The page's fonts as the window host shortens them: sample text in the page's own lists and
// in the lists the host gives the page draws the same pixels at every weight the page uses;
// a block in another font shows that the comparison sees a different font.
std::string font_page() {
  std::string lines;
  for (const char* weight : {"400", "550", "600", "650", "700"}) {
    lines += std::string("<div style=\"font-weight: ") + weight +
             "\">Tavlin envía 1.234 respuestas — ¿Qué tal? ñÁé € Wq</div>";
  }
  lines += "<div style=\"font-style: italic\">Cursiva: respuestas enviadas 0123</div>";
  lines += "<div class=\"mono\">0123456789 {mono} iIl1 O0</div>";
  lines += "<div class=\"mono\" style=\"font-weight: 700\">0123456789 {mono} iIl1 O0</div>";
  const std::string font(PAGE_FONT_LIST);
  const std::string mono(PAGE_MONO_LIST);
  return R"(<!doctype html><html><head><meta charset="utf-8"><style>
:root { --font: )" +
         font + "; --mono: " + mono + R"(; }
html, body { margin: 0; background: #fff; color: #000; }
.block { position: absolute; left: 8px; width: 1100px; height: 200px; overflow: hidden;
         font-size: 14px; line-height: 1.5; }
#page { top: 8px; font-family: )" +
         font + "; } #page .mono { font-family: " + mono + R"(; }
#host { top: 228px; font-family: var(--font); } #host .mono { font-family: var(--mono); }
#other { top: 448px; font-family: serif; } #other .mono { font-family: serif; }
</style></head><body>
<div class="block" id="page">)" +
         lines + R"(</div><div class="block" id="host">)" + lines +
         R"(</div><div class="block" id="other">)" + lines + R"(</div>
<script>
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {
  const root = getComputedStyle(document.documentElement);
  fetch('/loaded?font=' + encodeURIComponent(root.getPropertyValue('--font').trim()) +
        '&mono=' + encodeURIComponent(root.getPropertyValue('--mono').trim()));
})));
</script></body></html>)";
}

// Shows the sample page and compares its blocks.
void expect_same_look(const test::TempDir& dir) {
  LoopbackServer server;
  server.reply("GET", "/", closing(font_page(), "text/html; charset=utf-8"));
  std::mutex mutex;
  std::optional<std::pair<std::string, std::string>> reported;
  server.on("GET", "/loaded", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    reported.emplace(req.get_param_value("font"), req.get_param_value("mono"));
    res.set_header("Connection", "close");
    res.set_content("ok", "text/plain");
  });
  auto host = open_host(server.url() + "/#token=abc", dir / "webview");
  ASSERT_TRUE(host);
  // What the host found, asked again the same way.
  FontconfigLookup fonts;
  const std::string sheet = page_font_sheet(fonts);

  std::map<std::string, long> differing;
  run_window(*host, [&] {
    const std::string id = wait_for_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually(
        [&] {
          std::lock_guard lock(mutex);
          return reported.has_value();
        },
        20.0));
    const auto g = test::window_geometry(id);
    ASSERT_TRUE(g);
    const auto png = dir / "fonts.png";
    const auto block = [&](const char* name, int top) {
      const auto out = dir / (std::string(name) + ".png");
      test::run_command("convert " + test::shell_quote(png.string()) + " -crop 1100x200+" +
                        std::to_string(g->x + 8) + "+" + std::to_string(g->y + top) + " +repage " +
                        test::shell_quote(out.string()));
      return out;
    };
    const auto pixels_apart = [&](const std::filesystem::path& a, const std::filesystem::path& b) {
      const auto r = test::run_command("compare -metric AE " + test::shell_quote(a.string()) + " " +
                                       test::shell_quote(b.string()) + " null: 2>&1");
      return std::atol(r.output.c_str());
    };
    // Painted once the block in another font is seen to differ.
    eventually(
        [&] {
          if (!test::screenshot(png)) return false;
          const auto page = block("page", 8);
          differing["other"] = pixels_apart(page, block("other", 448));
          differing["host"] = pixels_apart(page, block("host", 228));
          return differing["other"] > 1000;
        },
        20.0);
    std::filesystem::copy_file(png, build_dir() / "window_host_fonts.png",
                               std::filesystem::copy_options::overwrite_existing);
  });
  ASSERT_TRUE(reported);
  // The lists the page got: the host's where the sheet shortens them, its own elsewhere.
  const auto expected = [&](const char* property, std::string_view own) {
    const auto at = sheet.find(std::string(property) + ": ");
    if (at == std::string::npos) return std::string(own);
    const auto from = at + std::string(property).size() + 2;
    return sheet.substr(from, sheet.find(" !important", from) - from);
  };
  EXPECT_EQ(reported->first, expected("--font", PAGE_FONT_LIST)) << sheet;
  EXPECT_EQ(reported->second, expected("--mono", PAGE_MONO_LIST)) << sheet;
  EXPECT_GT(differing["other"], 1000) << "another font draws other pixels";
  EXPECT_EQ(differing["host"], 0) << "the shorter lists draw the same pixels: " << sheet;
  if (sheet.empty()) GTEST_SKIP() << "every family of the page's lists is installed here";
}

TEST(GtkWindowHost, TheShorterFontListsDrawThePageAsItsOwnListsDo) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  expect_same_look(dir);
}

// A desktop whose toolkit font is a serif one: WebKit does not draw system-ui in the toolkit's
// font (it asks fontconfig for "system-ui" by name), so the page's own list still draws in
// sans-serif, as the shorter one does.
TEST(GtkWindowHost, TheShorterFontListsKeepTheDesktopsFont) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  std::filesystem::create_directories(dir / "config" / "gtk-3.0");
  std::ofstream(dir / "config" / "gtk-3.0" / "settings.ini")
      << "[Settings]\ngtk-font-name=DejaVu Serif 10\n";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> config_home =
      old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  expect_same_look(dir);
  if (config_home) {
    setenv("XDG_CONFIG_HOME", config_home->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// The program's own page as the window shows it, with the bridge answered by the test: the
// page gets the token from the address and sends it back; the picture is kept in the build
// folder to be looked at.
TEST(GtkWindowHost, ShowsTheProgramsPageAndKeepsAScreenshot) {
  TAVLIN_NEED_DESKTOP();
  test::TempDir dir;
  LoopbackServer server;
  const std::filesystem::path web = std::filesystem::path(TAVLIN_SOURCE_DIR) / "web";
  // Every file of the page, its modules and style sheets under js/ and css/ included.
  const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css"}, {".js", "text/javascript"}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
    const auto type = types.find(entry.path().extension().string());
    if (!entry.is_regular_file() || type == types.end()) continue;
    const std::string rel = std::filesystem::relative(entry.path(), web).generic_string();
    const std::string path = rel == "index.html" ? "/" : "/" + rel;
    server.reply("GET", path, closing(test::read_file(entry.path()), type->second));
  }
  const std::string state =
      R"({"status": "Tavlin listo", "hotkey": "f8", "session": 3, "total": 128,
          "active_profile_name": "Principal", "active_profile_counter": 41, "running": false})";
  server.reply("POST", "/api/bootstrap",
               closing(R"({"version": "1.8.13", "accent_hex": "#1C6BF2", "strings": {
                   "engine_status": "Estado", "trigger_key": "Disparador",
                   "stat_session": "Sesión", "stat_total": "Total", "stat_profile": "Perfil",
                   "btn_activate": "Activar", "btn_stop": "Detener"}, "state": )" +
                       state + "}"));
  server.reply("POST", "/api/state", Reply(200, state));
  auto host = open_host(server.url() + "/#token=f00d", dir / "webview");
  ASSERT_TRUE(host);
  const auto png = build_dir() / "window_host_screenshot.png";

  run_window(*host, [&] {
    const std::string id = wait_for_window();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] { return server.hits("/api/bootstrap") > 0; }, 20.0));
    const auto g = test::window_geometry(id);
    ASSERT_TRUE(g);
    // Text and controls are painted over the background: many colours, not one.
    int colours = 0;
    eventually(
        [&] {
          if (!test::screenshot(png)) return false;
          const auto r = test::run_command(
              "convert " + test::shell_quote(png.string()) + " -crop " + std::to_string(g->width) +
              "x" + std::to_string(g->height) + "+" + std::to_string(g->x) + "+" +
              std::to_string(g->y) + " -unique-colors -format %w info:");
          colours = std::atoi(r.output.c_str());
          return colours > 10;
        },
        20.0);
    EXPECT_GT(colours, 10);
  });

  bool token_seen = false;
  for (const auto& r : server.requests()) {
    if (r.path == "/api/bootstrap") {
      auto it = r.headers.find("X-Tavlin-Token");
      token_seen = it != r.headers.end() && it->second == "f00d";
    }
  }
  EXPECT_TRUE(token_seen);
}

}  // namespace
}  // namespace tavlin
