/*
 * Asks for a destination first and opens a file only once a path has come back, so a cancelled
 * dialog leaves the disk untouched. A returned path means the write reported no error.
 */
#include "bridge/save_dialog.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/window_host.h"

namespace tavlin {

namespace {

void write_whole(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps line endings as handed over; an existing file is emptied first.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("No se pudo escribir " + file.string() + ": " + std::strerror(errno));
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so a late failure such as a full disk shows in the
  // check below.
  out.close();
  if (!out) throw std::runtime_error("No se pudo escribir " + file.string());
}

}  // namespace

std::optional<std::filesystem::path> save_through_dialog(const std::shared_ptr<WindowHost>& window,
                                                         const std::string& title,
                                                         const std::string& default_name,
                                                         const std::string& filter,
                                                         const std::string& text) {
  if (!window) return std::nullopt;
  auto path = window->save_file_dialog(title, default_name, filter);
  if (path) write_whole(*path, text);
  return path;
}

}  // namespace tavlin
