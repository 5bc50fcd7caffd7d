#include "bridge/browser_start.h"

#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/logging.h"
#include "platform/desktop_services.h"

namespace tavlin {
namespace {

// Enough for "http://127.0.0.1:<port>/#token=<hex>"; none of these needs escaping in an
// HTML attribute or a script string.
constexpr std::string_view ADDRESS_CHARACTERS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:/.#=_-";

}  // namespace

std::string browser_start_page(const std::string& page_url) {
  if (!DesktopServices::is_web_address(page_url) ||
      page_url.find_first_not_of(ADDRESS_CHARACTERS) != std::string::npos) {
    throw std::invalid_argument("dirección de la página no válida");
  }
  // The script's replace keeps the file out of the history; the refresh and the link are
  // for a browser that runs no script on local files.
  return "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         page_url +
         "\">\n"
         "<title>Tavlin</title>\n"
         "<script>location.replace(\"" +
         page_url +
         "\");</script>\n"
         "</head><body><a href=\"" +
         page_url + "\" rel=\"noreferrer\">Abrir Tavlin</a></body></html>\n";
}

BrowserStart::BrowserStart(std::filesystem::path file, std::string page_url,
                           std::shared_ptr<DesktopServices> desktop)
    : path_(std::move(file)), page_url_(std::move(page_url)), desktop_(std::move(desktop)) {}

bool BrowserStart::open() {
  const auto file = write();
  return file && desktop_ && desktop_->open_page_file(*file);
}

std::optional<std::filesystem::path> BrowserStart::write() {
  std::lock_guard lock(mutex_);
  try {
    // Written once; again only when it has gone, so a browser still starting from an
    // earlier request finds it in place.
    std::error_code ec;
    if (!file_ || !std::filesystem::exists(path_, ec)) {
      file_.reset();
      file_ = std::make_unique<RuntimeFile>(path_, browser_start_page(page_url_));
    }
  } catch (const std::exception& e) {
    logging::log_error(logging::get("main_web"), spdlog::level::err,
                       "No se pudo escribir la página de inicio", e);
    return std::nullopt;
  }
  return path_;
}

void BrowserStart::remove() {
  std::lock_guard lock(mutex_);
  if (file_) file_->remove();
  file_.reset();
}

}  // namespace tavlin
