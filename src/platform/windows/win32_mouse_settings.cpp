#include "platform/windows/win32_mouse_settings.h"

#include <windows.h>

#include "base/logging.h"
#include "platform/windows/handle.h"

namespace tavlin::win32 {

std::optional<std::uint32_t> Win32MouseSettings::read_lines() const {
  // When the system fills nothing, the prepared 3 is the answer.
  UINT lines = DEFAULT_LINES;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return lines;
}

void Win32MouseSettings::write_lines(std::uint32_t lines) {
  if (!SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr,
                             SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)) {
    // The setting's answer stays the value asked for; the log keeps the system's reason.
    logging::get("mouse_settings")
        ->warn("Windows no guardó las líneas de la rueda: {}", error_text(GetLastError()));
  }
}

}  // namespace tavlin::win32
