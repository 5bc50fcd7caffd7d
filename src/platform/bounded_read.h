// A whole file read through a system's own read call, at most a limit: one byte more than
// the limit is asked for, so a file of exactly the limit is told apart from a longer one.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>

#include "platform/private_file.h"

namespace tavlin {

// Reads up to `room` bytes into `into`, sets `got` (0 at the end of the file) and answers
// the system's error, if any.
using read_some = std::function<std::error_code(char* into, std::size_t room, std::size_t& got)>;

// Reads until the end through `read`; a file longer than `limit` answers
// std::errc::file_too_large and a failed read its error, both without text.
private_read read_bounded(std::size_t limit, const read_some& read);

}  // namespace tavlin
