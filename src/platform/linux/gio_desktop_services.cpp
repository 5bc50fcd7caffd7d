/*
 * Starts the desktop's associated programs through GIO. Addresses and folders go as URIs to
 * launch_default, which lets GIO pick the program; a page file is instead given to the handler of
 * http. Both ways build a launch context from the stored user environment, and log a failure
 * before answering false.
 */
#include "platform/linux/gio_desktop_services.h"

#include <gio/gio.h>

#include <memory>

#include "base/logging.h"
#include "platform/linux/glib_refs.h"
#include "platform/linux/own_environment.h"

namespace tavlin {
namespace {

// Starts the program the desktop associates with the address's scheme or content type.
bool launch_default(const char* uri, const char* what, const UserEnvironment& user) {
  const auto context = user_launch_context(user);
  GError* raw_error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri, context.get(), &raw_error);
  // Takes over the error, so it is freed on either return; it is null after a success.
  glib::Error error(raw_error);
  if (ok == FALSE || error) {
    logging::get("desktop")->warn("No se pudo abrir {}: {}", what,
                                  error ? error->message : "sin programa asociado");
    return false;
  }
  return true;
}

}  // namespace

bool GioDesktopServices::open_url_impl(const std::string& url) {
  return launch_default(url.c_str(), "el navegador", user_);
}

bool GioDesktopServices::open_folder_impl(const std::filesystem::path& folder) {
  GFile* file = g_file_new_for_path(folder.c_str());
  glib::Owned<gchar> uri(g_file_get_uri(file));
  // The URI is a string of its own, so the file object can go before the launch.
  g_object_unref(file);
  return uri && launch_default(uri.get(), "el gestor de archivos", user_);
}

bool GioDesktopServices::open_page_file_impl(const std::filesystem::path& file) {
  // The handler of http addresses is the browser; the one of HTML files may be an editor.
  glib::Object<GAppInfo> browser(g_app_info_get_default_for_uri_scheme("http"));
  if (!browser) {
    logging::get("desktop")->warn("No se pudo abrir el navegador: sin programa asociado");
    return false;
  }
  glib::Object<GFile> page(g_file_new_for_path(file.c_str()));
  // A list of one on the stack: the launch only borrows it, so nothing frees it and `page` has to
  // outlive the call.
  GList files{page.get(), nullptr, nullptr};
  const auto context = user_launch_context(user_);
  GError* raw_error = nullptr;
  const gboolean ok = g_app_info_launch(browser.get(), &files, context.get(), &raw_error);
  glib::Error error(raw_error);
  if (ok == FALSE || error) {
    logging::get("desktop")->warn("No se pudo abrir el navegador: {}",
                                  error ? error->message : "no arrancó");
    return false;
  }
  return true;
}

}  // namespace tavlin
