/*
 * Turns a platform's raw wheel access into bounded writes and reads that fall back to a default,
 * logging only those that throw.
 */
#include "platform/mouse_settings.h"

#include <algorithm>

#include "base/logging.h"

namespace tavlin {

std::uint32_t MouseSettings::get_lines() const {
  try {
    return read_lines().value_or(DEFAULT_LINES);
  } catch (const std::exception& e) {
    logging::log_error(logging::get("mouse_settings"), spdlog::level::warn,
                       "No se pudieron leer las líneas de la rueda", e);
  } catch (...) {
    logging::get("mouse_settings")->warn("No se pudieron leer las líneas de la rueda");
  }
  return DEFAULT_LINES;
}

std::uint32_t MouseSettings::_clamped_lines(std::int64_t wanted) {
  // Clamped in 64 bits before narrowing: 4294967297 gives 20, where narrowing first would wrap it
  // to 1.
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(wanted, std::int64_t{MIN_LINES}, std::int64_t{MAX_LINES}));
}

std::uint32_t MouseSettings::set_lines(std::int64_t wanted) {
  const std::uint32_t lines = _clamped_lines(wanted);
  // Unsupported systems skip the write but still return the clamped value.
  if (is_supported()) write_lines(lines);
  return lines;
}

}  // namespace tavlin
