/*
 * Gathers a file piece by piece into one buffer and hands back its text or an error.
 */
#include "platform/bounded_read.h"

#include <string>
#include <utility>

namespace tavlin {

private_read read_bounded(std::size_t limit, const read_some& read) {
  private_read out;
  std::string text(limit + 1, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t got = 0;
    if (const std::error_code ec = read(text.data() + done, text.size() - done, got)) {
      out.error = ec;
      return out;
    }
    if (got == 0) break;
    done += got;
  }
  // With a limit of 4, four bytes leave `done` at 4 and pass; a fifth fails.
  if (done > limit) {
    out.error = std::make_error_code(std::errc::file_too_large);
    return out;
  }
  text.resize(done);
  out.text = std::move(text);
  return out;
}

}  // namespace tavlin
