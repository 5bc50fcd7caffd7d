/*
 * Builds a GTK window around a WebKit view, loads one start address into it and keeps navigation
 * on that address's origin. create() opens the toolkit, then build() makes the web context, the
 * view and the window in that order; run_impl() asks for the page and shows the window before it
 * enters the base class's loop. Toolkit signals come back through Signals with the host as their
 * data. When the window is destroyed, by the user or by close_impl(), window_ and view_ turn null
 * and the loop is told to end.
 */
#include "platform/linux/gtk_window_host.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <future>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/logging.h"
#include "platform/linux/page_fonts.h"

namespace tavlin {
namespace {

// Text in the page is not selectable, as in a native window, except where the user types.
constexpr const char* NO_SELECTION_CSS =
    "* { -webkit-user-select: none; user-select: none; }\n"
    "input, textarea, [contenteditable], [contenteditable] * "
    "{ -webkit-user-select: text; user-select: text; }\n";

// Drawn in software, every step of the background's drift repaints the cards above it, and
// their soft shadows' blur is most of that cost; flat cards (they keep their borders) cost
// a seventh.
constexpr const char* SOFTWARE_CSS = ":root { --shadow: none !important; }\n";

logging::Logger log() {
  return logging::get("window");
}

// An unchecked cast, unlike GTK's own macros: the widget must really be a GtkWindow. Null stays
// null.
template <typename T>
GtkWindow* as_window(T* widget) {
  return reinterpret_cast<GtkWindow*>(widget);
}

// The cast erases the handler's signature, so the compiler cannot tell whether it fits the signal;
// parameters and return type must be checked by hand against the signal's definition.
template <typename F>
GCallback callback(F* fn) {
  return reinterpret_cast<GCallback>(fn);
}

void connect(gpointer instance, const char* signal, GCallback fn, gpointer data) {
  g_signal_connect_data(instance, signal, fn, data, nullptr, static_cast<GConnectFlags>(0));
}

}  // namespace

// Works on the parsed address, so path, fragment and user name drop out. Scheme HTTP with host
// LocalHost and no port gives http, localhost and port 80, the same text as with the port written
// out, which makes plain string comparison enough. Two unusable addresses both give empty text, so
// a caller must test for empty before it compares.
std::string web_origin(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "";
  std::unique_ptr<GUri, decltype(&g_uri_unref)> owned(uri, &g_uri_unref);
  const std::string scheme = g_uri_get_scheme(uri);  // always lower case
  const char* host = g_uri_get_host(uri);
  if ((scheme != "http" && scheme != "https") || host == nullptr || *host == '\0') return "";
  int port = g_uri_get_port(uri);
  // GLib reports -1 when the address names no port.
  if (port < 0) port = scheme == "http" ? 80 : 443;
  std::string h = ascii::lower(host);
  // GLib hands out an IPv6 host without its brackets; they go back on so that the host's colons
  // cannot run into the port's: ::1 with port 80 ends as [::1]:80.
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  return scheme + "://" + h + ":" + std::to_string(port);
}

// Nested in the host so that these plain functions can call its private methods.
struct GtkWindowHost::Signals {
  // Covers the user closing the window. Returning FALSE lets GTK's default handler destroy the
  // widget, which then raises "destroy" and so window_destroyed().
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkWindowHost*>(self)->notify_closing();
    return FALSE;  // let the window go
  }

  static void destroy(GtkWidget*, gpointer self) {
    static_cast<GtkWindowHost*>(self)->window_destroyed();
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;  // responses: WebKit's own handling
    }
    // The cast holds for the two navigation types alone, which is why the others have returned by
    // now.
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    const bool allowed = static_cast<GtkWindowHost*>(self)->allow_navigation(
        uri != nullptr ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        webkit_navigation_action_is_user_gesture(navigation) != FALSE);
    if (allowed) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit that the decision has been made here, by the use or ignore call above.
    return TRUE;
  }

  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer) {
    log()->error("El proceso de la página terminó (motivo {})", static_cast<int>(reason));
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* host = static_cast<GtkWindowHost*>(self);
    if (event == WEBKIT_LOAD_STARTED) host->start_step("página pedida al proceso web");
    if (event == WEBKIT_LOAD_COMMITTED) host->start_step("primera respuesta");
    // WebKit sends the finished event after a failed load too, so the timing line is written in
    // both cases.
    if (event == WEBKIT_LOAD_FINISHED) host->page_loaded();
  }

  static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    log()->warn("La página no cargó: {}", error != nullptr ? error->message : "?");
    return FALSE;
  }
};

std::unique_ptr<GtkWindowHost> GtkWindowHost::create(GtkWindowOptions options) {
  const auto created = std::chrono::steady_clock::now();
  // The page's fonts are looked up while the toolkit opens and the web view is built.
  auto fonts = std::async(std::launch::async, [] {
    FontconfigLookup lookup;
    return page_font_sheet(lookup);
  });
  // On this early return the future's destructor waits for the font lookup to finish, as futures
  // from std::async do.
  if (!open_toolkit()) return nullptr;
  std::unique_ptr<GtkWindowHost> host(
      new GtkWindowHost(std::move(options), created, std::move(fonts)));
  host->start_step("toolkit");
  host->build();
  return host;
}

// Members are initialised in the order the header declares them: options_ must stay ahead of
// origin_, which reads the address from the member because the parameter has been moved from by
// then.
GtkWindowHost::GtkWindowHost(GtkWindowOptions options,
                             std::chrono::steady_clock::time_point created,
                             std::future<std::string> page_fonts)
    : options_(std::move(options)),
      origin_(web_origin(options_.start_url)),
      created_(created),
      page_fonts_(std::move(page_fonts)) {}

void GtkWindowHost::build() {
  // The persistent profile: cache, cookies and local storage survive between runs.
  bool have_storage = false;
  if (!options_.storage_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.storage_dir, ec);
    // create_directories returns false for a folder that already exists, so its result says
    // nothing here; the error code and a second look at the path decide.
    have_storage = !ec && std::filesystem::is_directory(options_.storage_dir, ec);
    if (!have_storage) {
      log()->warn("No se pudo crear la carpeta del navegador {}; uso la de WebKit",
                  options_.storage_dir.string());
    }
  }
  if (have_storage) {
    const std::string data = options_.storage_dir.string();
    const std::string cache = (options_.storage_dir / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    const std::string cookies = (options_.storage_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so the local one can go.
    g_object_unref(manager);
  } else {
    context_ = webkit_web_context_new();
  }
  start_step("contexto web");
  // One local page: WebKit's smallest caches, which hold nothing the page would miss.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(NO_SELECTION_CSS, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
  // Decided once and used twice, for the flat style sheet here and the acceleration policy below,
  // so the two cannot disagree.
  const bool software = software_rendering(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri");
  if (software) {
    WebKitUserStyleSheet* flat =
        webkit_user_style_sheet_new(SOFTWARE_CSS, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, flat);
    webkit_user_style_sheet_unref(flat);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page draws no 3D, plays nothing and uses no camera.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  if (software) {
    log()->info("Sin GPU: la página se dibuja sin composición");
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  // Context and content manager can be given to a view only while it is constructed, so both must
  // be ready before this call. The new view carries a floating reference, which the window takes
  // over when the view is added to it.
  view_ = reinterpret_cast<WebKitWebView*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                        context_, "user-content-manager", content,
                                                        "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  start_step("vista web");

  GdkRGBA background;
  // The same colour goes to the view and to the window's CSS, so the two match where the page has
  // not painted.
  const std::string background_text(WINDOW_BACKGROUND);
  gdk_rgba_parse(&background, background_text.c_str());
  webkit_web_view_set_background_color(view_, &background);
  connect(view_, "decide-policy", callback(&Signals::decide_policy), this);
  connect(view_, "web-process-terminated", callback(&Signals::web_process_terminated), this);
  connect(view_, "load-failed", callback(&Signals::load_failed), this);
  connect(view_, "load-changed", callback(&Signals::load_changed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(WINDOW_TITLE);
  gtk_window_set_title(as_window(window_), title.c_str());
  gtk_window_set_default_size(as_window(window_), WINDOW_WIDTH, WINDOW_HEIGHT);
  GdkGeometry hints{};
  hints.min_width = WINDOW_MIN_WIDTH;
  hints.min_height = WINDOW_MIN_HEIGHT;
  gtk_window_set_geometry_hints(as_window(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(as_window(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(as_window(window_), "tavlin");

  GtkCssProvider* css = gtk_css_provider_new();
  const std::string window_css = "window { background-color: " + background_text + "; }";
  gtk_css_provider_load_from_data(css, window_css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                 reinterpret_cast<GtkStyleProvider*>(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  gtk_container_add(reinterpret_cast<GtkContainer*>(window_), reinterpret_cast<GtkWidget*>(view_));
  connect(window_, "delete-event", callback(&Signals::delete_event), this);
  connect(window_, "destroy", callback(&Signals::destroy), this);
}

// Destroying the window raises "destroy", which runs window_destroyed() and quit() from inside
// this destructor. That works because the base class's members are still alive while this body
// runs. The context goes last, after the view that uses it.
GtkWindowHost::~GtkWindowHost() {
  if (window_ != nullptr) gtk_widget_destroy(window_);  // never run: no closing handler
  if (context_ != nullptr) g_object_unref(context_);
}

void GtkWindowHost::run_impl() {
  if (window_ == nullptr) return;
  // The page first: WebKit starts its processes meanwhile, while the window is mapped.
  if (origin_.empty()) {
    log()->error("Dirección de inicio no válida; la ventana queda vacía");
  } else {
    // Must come before the load, so that the page is laid out with these fonts from the start. It
    // may wait for the lookup.
    use_page_fonts();
    webkit_web_view_load_uri(view_, options_.start_url.c_str());
  }
  start_step("carga pedida");
  gtk_widget_show_all(window_);
  start_step("ventana mostrada");
  GtkLoopHost::run_impl();
}

void GtkWindowHost::present_impl() {
  if (window_ == nullptr) return;
  // Null until the window has been realized, that is, before run_impl() shows it; the plain call
  // below then serves.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  // A request from another process carries no user time; the X server's own time lets the
  // window manager treat it as fresh instead of refusing the focus.
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gtk_window_present_with_time(as_window(window_), gdk_x11_get_server_time(gdk_window));
  } else {
    gtk_window_present(as_window(window_));
  }
}

void GtkWindowHost::close_impl() {
  if (window_ == nullptr) return;
  // Destroying a widget raises no "delete-event", so the notice has to be given here. The destroy
  // call then clears window_ through its signal, and a second close returns at the check above.
  notify_closing();
  gtk_widget_destroy(window_);
}

GtkWindow* GtkWindowHost::dialog_parent() const {
  return as_window(window_);
}

void GtkWindowHost::window_destroyed() {
  // Cleared before quit(), so that whatever runs in there finds null instead of a widget being
  // torn down.
  window_ = nullptr;
  view_ = nullptr;
  // Open dialogs go with the window; their callers get a cancel.
  quit();
}

// get() empties the future, so a second call returns at the first check. It also rethrows what the
// lookup threw; the sheet then stays empty and the page loads without it.
void GtkWindowHost::use_page_fonts() {
  if (!page_fonts_.valid()) return;
  std::string sheet;
  try {
    sheet = page_fonts_.get();
  } catch (const std::exception& e) {
    log()->warn("No se pudieron buscar las fuentes de la página: {}", e.what());
  }
  start_step("fuentes");
  if (sheet.empty()) return;  // the page keeps its own lists
  log()->debug("Fuentes de la página: {}", sheet);
  WebKitUserStyleSheet* fonts =
      webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view_),
                                              fonts);
  webkit_user_style_sheet_unref(fonts);
}

// Keeps the pointer, not the text: pass string literals. Times count from created_, not from the
// previous step, so marks of 40 and 55 ms mean the second step took 15.
void GtkWindowHost::start_step(const char* name) {
  if (start_told_) return;
  const std::chrono::duration<double, std::milli> since =
      std::chrono::steady_clock::now() - created_;
  start_steps_.emplace_back(name, since.count());
}

void GtkWindowHost::page_loaded() {
  if (start_told_) return;
  // Recorded before the flag is set, since start_step() ignores marks from then on. Later loads
  // return at the check above.
  start_step("página cargada");
  start_told_ = true;
  std::string line;
  for (const auto& [name, ms] : start_steps_) {
    line += (line.empty() ? "" : " · ") + std::string(name) + " " +
            std::to_string(std::lround(ms)) + " ms";
  }
  start_steps_.clear();
  log()->debug("Arranque de la ventana (desde que se pidió): {}", line);
}

bool GtkWindowHost::allow_navigation(const std::string& uri, bool new_window, bool user_gesture) {
  const std::string target = web_origin(uri);
  // The empty test matters when the start address was unusable: origin_ is then empty too, and an
  // address such as about:blank would otherwise match it.
  const bool own_page = !target.empty() && target == origin_;
  if (own_page && !new_window) return true;
  if (!own_page && user_gesture && options_.desktop && DesktopServices::is_web_address(uri)) {
    log()->info("Enlace abierto en el navegador predeterminado");
    options_.desktop->open_url(uri);
  } else {
    log()->warn("Navegación fuera de la página rechazada");
  }
  return false;
}

}  // namespace tavlin
