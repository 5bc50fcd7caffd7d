/*
 * Puts a check in front of each platform launcher: the public calls test their argument, log a
 * refusal and return false, or pass it to the matching _impl and return its answer. Paths are made
 * absolute on the way.
 */
#include "platform/desktop_services.h"

#include <system_error>

#include "base/ascii.h"
#include "base/logging.h"

namespace tavlin {
bool DesktopServices::is_web_address(const std::string& url) {
  for (const char c : url) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (ascii::starts_with_ignoring_case(url, scheme)) return url.size() > scheme.size();
  }
  return false;
}

bool DesktopServices::open_url(const std::string& url) {
  if (!is_web_address(url)) {
    logging::get("desktop")->warn("Dirección no abierta en el navegador: no es http ni https");
    return false;
  }
  return open_url_impl(url);
}

bool DesktopServices::open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    logging::get("desktop")->warn("Carpeta no abierta: no existe ({})", folder.string());
    return false;
  }
  auto absolute = std::filesystem::absolute(folder, ec);
  return open_folder_impl(ec ? folder : absolute);
}

bool DesktopServices::open_page_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
    logging::get("desktop")->warn("Página no abierta en el navegador: no existe ({})",
                                  file.string());
    return false;
  }
  auto absolute = std::filesystem::absolute(file, ec);
  return open_page_file_impl(ec ? file : absolute);
}

}  // namespace tavlin
