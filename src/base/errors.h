// The system's failures that travel by exception: the X reads, the self-update and
// the configuration loader throw these; the bridge turns each into {"ok": false,
// "error": text}. Everything else logs and returns a safe default instead.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tavlin {

// Error texts reach the page's answers and the log. A few hundred characters say what
// went wrong; a parse error that quotes megabytes of a server's answer would not.
inline constexpr std::size_t MAX_ERROR_CHARS = 300;

// The error text as it is shown and logged: valid UTF-8, cut to MAX_ERROR_CHARS.
inline std::string error_text(std::string_view what) {
  return utf8::shorten(what, MAX_ERROR_CHARS);
}

// A failure whose text is finished for the user (Spanish).
class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The configuration loader refused a record; the text names the value it refused.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A server answered with a status that the caller does not accept.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int status, const std::string& text)
      : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The request failed in transport; `sent` tells whether it had been sent completely.
class TransportError : public std::runtime_error {
 public:
  TransportError(const std::string& reason, bool sent) : std::runtime_error(reason), sent_(sent) {}
  bool sent() const { return sent_; }

 private:
  bool sent_;
};

}  // namespace tavlin
