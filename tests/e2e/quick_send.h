// What the end-to-end suites configure a send with: short, fixed pauses so that a send into
// the composer is quick and the same every time, and one template promoting one post.
#pragma once

#include <string>

#include "base/json_text.h"
#include "support/bridge_client.h"

namespace tavlin::test {

// The post every end-to-end send promotes.
inline const std::string LINK = "https://x.com/promo/status/1874097816571961839";

// Sets the quick send's settings with `partial` laid over them. The pause after a paste runs
// from `paste_min_ms` to `paste_max_ms`: a desktop whose clipboard hands over later wants more.
inline void configure_quick_send(BridgeClient& client, const ordered_json& partial,
                                 int paste_min_ms, int paste_max_ms) {
  ordered_json base = {{"hotkey", "f8"},
                       {"delay_after_paste_min", paste_min_ms},
                       {"delay_after_paste_max", paste_max_ms},
                       {"backspace_interval_min", 5},
                       {"backspace_interval_max", 10},
                       {"delay_before_enter", 60},
                       {"type_speed_min", 4},
                       {"type_speed_max", 8},
                       {"sound_enabled", false}};
  for (const auto& [k, v] : partial.items()) base[k] = v;
  client.ok("set_config", ordered_json::array({base}));
}

// The first template becomes `text` and the first profile promotes LINK.
inline void use_template_for_link(BridgeClient& client, const std::string& text) {
  client.ok("template_save", ordered_json::array({0, text, "E2E"}));
  client.ok("profile_update", ordered_json::array({0, "Principal", ordered_json::array({LINK})}));
}

}  // namespace tavlin::test
