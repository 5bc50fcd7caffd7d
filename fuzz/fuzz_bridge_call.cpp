// The bridge's argument handling: sequences of calls with arbitrary operation names and
// argument arrays on a whole bridge (real profile manager, stores and protected cookies in
// a folder of its own, the engine on the inert desktop). A call answers a record that
// serialises, or fails with an error the page shows (a refused call changes nothing); no
// argument is read unchecked; the live configuration keeps its profiles and always saves
// to a record the loader takes back.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "base/settings.h"
#include "bridge/api.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "config_checks.h"
#include "engine/macro_engine.h"
#include "fuzz_support.h"
#include "platform/desktop.h"
#include "sound/sound_manager.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"
#include "support/fake_sound_player.h"
#include "support/inert_services.h"

namespace fs = std::filesystem;
using tavlin::ordered_json;
using tavlin::fuzz::check;
using tavlin::fuzz::fail;

namespace {

constexpr std::array<std::string_view, 72> KEYS = {
    // set_config's keys, settable or not
    "accent_preset", "backspace_interval_max", "backspace_interval_min", "bg_anim_enabled",
    "cooldown_enabled", "cooldown_minutes", "cooldown_threshold", "daily_cap", "daily_cap_enabled",
    "delay_after_paste_max", "delay_after_paste_min", "delay_before_enter", "delete_link",
    "dm_mode", "dm_send_settle_ms", "hotkey", "language", "link_card_wait_ms",
    "min_interval_enabled", "min_interval_seconds", "rate_limit_enabled", "rate_limit_max",
    "rate_limit_window", "recent_accents", "remove_watermark", "rotate_profiles",
    "rotate_templates", "rt_counter_mode", "schedule_enabled", "schedule_end", "schedule_start",
    "sound_duration_ms", "sound_enabled", "sound_frequency", "sound_mode", "sound_volume",
    "sound_wav_path", "suppress_mouse_hotkey", "testimonial_prompt_dismissed", "theme",
    "timeline_accounts", "timeline_originals_only", "type_mode", "type_speed_max", "type_speed_min",
    "verify_clipboard", "window_guard_enabled", "window_guard_keywords", "profiles",
    "active_profile", "templates", "template_names", "template_groups", "tpl_active", "emoji_pool",
    "total_count", "session_count", "daily_count", "daily_date", "timeline_auth_token",
    "timeline_ct0",
    // texts that operations look for
    "total", "session", "es", "blue", "#A1B2C3", "@NASA", "right_click", "f12", "", " ", "grupo"};

// What lives for the whole run: the data folder and the parts the bridge is built on.
struct World {
  World() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("tavlin-fuzz-bridge-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    secure = std::make_shared<tavlin::SecureStore>(std::vector<std::shared_ptr<tavlin::KeyStore>>{
        std::make_shared<tavlin::FileKeyStore>(dir / "secret.key")});
    pm = std::make_shared<tavlin::ProfileManager>(dir / "config.json", secure, clock, 7);
    sound = std::make_shared<tavlin::SoundManager>([p = pm] { return p->config(); },
                                                   tavlin::test::silent_player());
    stats = std::make_shared<tavlin::StatsStore>(clock, dir / "stats.db");
    growth = std::make_shared<tavlin::GrowthStore>(clock, dir / "tavlin.db");
    // Every address the bridge could reach is a closed loopback port: no call leaves the
    // machine, and nothing is written outside the run's own folder.
    ::setenv("APPDATA", dir.c_str(), 1);
    auto s = std::make_shared<tavlin::Settings>();
    const std::string closed = "http://127.0.0.1:1";
    for (std::string* url : {&s->x_web_url, &s->x_syndication_cdn_url, &s->x_syndication_url,
                             &s->x_platform_origin, &s->site_url, &s->backend_url}) {
      *url = closed;
    }
    settings = s;
  }
  ~World() {
    stats.reset();
    growth.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  fs::path dir;
  std::shared_ptr<tavlin::Clock> clock = std::make_shared<tavlin::fuzz::FixedClock>();
  std::shared_ptr<tavlin::SecureStore> secure;
  std::shared_ptr<tavlin::ProfileManager> pm;
  std::shared_ptr<tavlin::SoundManager> sound;
  std::shared_ptr<tavlin::StatsStore> stats;
  std::shared_ptr<tavlin::GrowthStore> growth;
  std::shared_ptr<const tavlin::Settings> settings;
};

World& world() {
  static World w;
  return w;
}

std::string draw_operation(FuzzedDataProvider& in, const std::vector<std::string>& names) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return tavlin::fuzz::draw_text(in, 24);  // anything
    case 1:                                    // an internal name, or a near miss of a real one
      return (in.ConsumeBool() ? "_" : "") +
             names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)] +
             (in.ConsumeBool() ? "" : " ");
    default:
      return names[in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  w.pm->replace(tavlin::AppConfig{});
  auto engine =
      std::make_shared<tavlin::MacroEngine>(tavlin::EngineParts{.profiles = w.pm,
                                                                .desktop = tavlin::null_desktop(),
                                                                .settings = *w.settings,
                                                                .clock = w.clock,
                                                                .sound = w.sound,
                                                                .stats = w.stats,
                                                                .growth = w.growth,
                                                                .seed = 7});
  tavlin::ApiParts parts{w.pm, engine, w.sound, w.secure, w.stats, w.growth, w.clock};
  parts.settings = w.settings;
  auto api = std::make_unique<tavlin::Api>(tavlin::test::with_inert_services(parts, w.dir), "1.0.0",
                                           nullptr, 7);
  const std::vector<std::string> names = api->operation_names();

  FuzzedDataProvider in(data, size);
  tavlin::fuzz::JsonGenerator gen(in, KEYS);
  for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
    const std::string op = draw_operation(in, names);
    ordered_json args = ordered_json::array();
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      args = gen.value(1);  // not always a list
    } else if (op == "set_config" && in.ConsumeBool()) {
      ordered_json partial = ordered_json::object();
      const int n = in.ConsumeIntegralInRange(0, 8);
      for (int k = 0; k < n; ++k) partial[gen.key()] = gen.value(2);
      args.push_back(std::move(partial));
    } else {
      const int n = in.ConsumeIntegralInRange(0, 4);
      for (int k = 0; k < n; ++k) args.push_back(gen.value(1));
    }

    const bool known =
        !op.empty() && op[0] != '_' && std::find(names.begin(), names.end(), op) != names.end();
    const auto before = w.pm->config();
    // A refused call, and a profile index out of range, change nothing.
    auto unchanged = [&] {
      const auto after = w.pm->config();
      return after == before || after->to_dict() == before->to_dict();
    };
    try {
      const ordered_json result = api->call(op, args);
      check(known, "an operation ran that the page cannot reach");
      tavlin::fuzz::check_serialises(result, op);
    } catch (const tavlin::UnknownOperation&) {
      check(!known, "a page operation refused as unknown");
      check(unchanged(), "an unknown operation changed the configuration");
    } catch (const tavlin::BadArguments&) {
      check(unchanged(), "refused arguments changed the configuration");
    } catch (const std::out_of_range&) {
      check(unchanged(), op + " failed on an index and changed the configuration");
    } catch (const nlohmann::json::exception& e) {
      // An argument read without the checks of Args.
      fail(op + " failed on an unchecked argument: " + e.what());
    } catch (const std::exception&) {
      // The operation's own failure: the page shows its text.
    }

    const auto config = w.pm->config();
    check(!config->profiles.empty() &&
              config->profiles.size() <= static_cast<std::size_t>(tavlin::MAX_PROFILES),
          "the profiles left their bounds");
  }
  for (const char* record : {"state", "profiles"}) {
    tavlin::fuzz::check_serialises(api->call(record, ordered_json::array()), record);
  }
  tavlin::fuzz::check_config_record(w.pm->config()->to_dict());
  api.reset();
  engine->stop();
  return 0;
}
