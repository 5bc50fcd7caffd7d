#include "platform/mouse_settings.h"

#include <algorithm>

#include "app/logging.h"
#include "config/app_config.h"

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

std::uint32_t MouseSettings::_clamped_lines(const ordered_json& n) {
  const std::int64_t wanted = to_integer(n, "n");
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(wanted, std::int64_t{MIN_LINES}, std::int64_t{MAX_LINES}));
}

std::uint32_t MouseSettings::set_lines(const ordered_json& n) {
  const std::uint32_t lines = _clamped_lines(n);
  if (is_supported()) write_lines(lines);
  return lines;
}

}  // namespace tavlin
