/*
 * Completes a set of bridge parts by testing each pointer and creating a substitute where it is
 * null. The parts come in by value, so the caller's own set gains nothing; the filled copy is
 * returned.
 */
#include "support/inert_services.h"

#include <memory>

#include "base/paths.h"
#include "base/settings.h"
#include "net/http_client.h"
#include "platform/null/null_desktop_services.h"
#include "platform/null/null_mouse_settings.h"
#include "platform/null/null_process_exit.h"
#include "platform/null/null_update_handover.h"
#include "update/self_update.h"

namespace tavlin::test {

ApiParts with_inert_services(ApiParts parts, const std::filesystem::path& data_dir) {
  if (!parts.desktop_services) parts.desktop_services = std::make_shared<NullDesktopServices>();
  if (!parts.mouse) parts.mouse = std::make_shared<NullMouseSettings>();
  if (!parts.process_exit) parts.process_exit = std::make_shared<NullProcessExit>();
  // Must come before the updater, which is given this same client.
  if (!parts.http) parts.http = make_http_client();
  if (!parts.updater) {
    // Without settings from the caller, the updater gets default ones.
    parts.updater = std::make_shared<SelfUpdater>(parts.settings ? *parts.settings : Settings{},
                                                  std::make_shared<NullUpdateHandover>(), data_dir,
                                                  program_dir(), MAX_ARCHIVE_BYTES, parts.http);
  }
  return parts;
}

}  // namespace tavlin::test
