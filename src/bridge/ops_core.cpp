// The bridge core's operations: bootstrap and state, engine control, the settings editor,
// the X session cookies, the send history and the per-profile counters.
#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "bridge/api.h"
#include "bridge/records.h"
#include "bridge/theme.h"
#include "config/config_fields.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"

namespace tavlin {

namespace {

constexpr const char* COOKIES_NOT_SEALED =
    "No se guardaron las cookies: no hay dónde guardar la clave que las protege (ni el Secret "
    "Service ni el archivo secret.key de la carpeta de datos se pueden usar), y nunca se guardan "
    "sin cifrar.";

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

const std::vector<std::string>& Api::_ENGINE_KEYS() {
  static const std::vector<std::string> keys = {"hotkey", "suppress_mouse_hotkey"};
  return keys;
}

const std::vector<std::string>& Api::_RL_KEYS() {
  static const std::vector<std::string> keys = {"rate_limit_max", "rate_limit_window",
                                                "rate_limit_enabled"};
  return keys;
}

ordered_json Api::set_config(const ordered_json& partial) {
  // One bad value refuses the whole call: nothing is applied, nothing saved.
  std::vector<std::string> applied;
  const auto after = parts_.pm->commit([&](AppConfig& c) {
    if (!partial.is_object()) return true;
    for (const auto& [key, value] : partial.items()) {
      // The editor's conversions, ranges, bounds and cleaning are the field table's, so what
      // is stored is what the next start reads back.
      const ConfigField* field = find_config_field(key);
      if (field == nullptr || !field->settable) continue;
      try {
        if (edit_field(*field, value, c)) applied.push_back(key);
      } catch (const ConfigError& e) {
        throw BadArguments(e.what());
      }
    }
    return true;
  });

  if (std::any_of(applied.begin(), applied.end(),
                  [](const std::string& k) { return contains(_RL_KEYS(), k); })) {
    parts_.engine->rebuild_rate_limiter();
  }
  if (std::any_of(applied.begin(), applied.end(),
                  [](const std::string& k) { return contains(_ENGINE_KEYS(), k); }) &&
      parts_.engine->is_running()) {
    parts_.engine->restart();
  }

  // The values in force, from the configuration record (the cookies are never echoed).
  AppConfig shown = *after;
  shown.timeline_auth_token = {};
  shown.timeline_ct0 = {};
  ordered_json record = shown.to_dict();
  record["session_count"] = shown.session_count;
  ordered_json echo = ordered_json::object();
  if (partial.is_object()) {
    for (const auto& [key, value] : partial.items()) {
      if (key == "timeline_auth_token" || key == "timeline_ct0") continue;
      const auto it = record.find(key);
      if (it != record.end()) echo[key] = *it;
    }
  }
  ordered_json result = ordered_json::object();
  result["ok"] = true;
  result["applied"] = std::move(echo);
  if (contains(applied, "accent_preset")) result["accent_hex"] = _accent_hex(after->accent_preset);
  return result;
}

namespace {

ordered_json bootstrap(Api& api, const Args&) {
  return api.bootstrap();
}

ordered_json state(Api& api, const Args&) {
  return api.state();
}

ordered_json watermark_state(Api& api, const Args&) {
  return api.watermark_record();
}

ordered_json engine_start(Api& api, const Args&) {
  api.parts().engine->start();
  return api.state();
}

ordered_json engine_stop(Api& api, const Args&) {
  api.parts().engine->stop();
  api._on_status(status_line("eng_stopped"));
  return api.state();
}

// test_send() -> {"ok", "composed", "in_box"} or {"ok": false, "error"}: the send sequence
// once into the focused box (the page's scratch box), counted nowhere and recorded nowhere;
// answers when Enter has been pressed. "in_box" is what the box held then.
ordered_json test_send(Api& api, const Args&) {
  const TestSendResult r = api.parts().engine->test_send();
  if (!r.sent) return failure_record(r.error);
  ordered_json out = ok_record();
  out["composed"] = r.composed;
  out["in_box"] = r.in_box;
  return out;
}

ordered_json cooldown_cancel(Api& api, const Args&) {
  try {
    api.parts().engine->cancel_cooldown();
  } catch (...) {  // the page gets the state whatever the engine did
  }
  return api.state();
}

// page_ready(ms[, steps]) -> {"ok": true}: the page has drawn its first screen, `ms` after it
// began loading. One line in the log, where the start-up can be timed from outside the page;
// with `steps` ({"name": ms, ...}, when each step of the page's start came), a debug line
// saying where the page's time went.
ordered_json page_ready(Api&, const Args& a) {
  constexpr double MAX_MS = 3'600'000;
  constexpr std::size_t MAX_STEPS = 16;
  constexpr std::size_t MAX_NAME = 32;
  const auto is_time = [](const ordered_json& v) {
    return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= MAX_MS;
  };
  const ordered_json& ms = a.at(0);
  if (!is_time(ms)) {
    throw BadArguments("page_ready: el argumento 1 debe ser un tiempo en milisegundos");
  }
  std::string steps;
  if (a.size() > 1) {
    const ordered_json& given = a.at(1);
    if (!given.is_object() || given.size() > MAX_STEPS) {
      throw BadArguments("page_ready: el argumento 2 debe ser un objeto de hasta 16 pasos");
    }
    for (const auto& [name, at] : given.items()) {
      const bool plain_name = !name.empty() && name.size() <= MAX_NAME &&
                              std::all_of(name.begin(), name.end(), [](char c) {
                                return (c >= 'a' && c <= 'z') || c == '_';
                              });
      if (!plain_name || !is_time(at)) {
        throw BadArguments(
            "page_ready: cada paso es un nombre en minúsculas y un tiempo en milisegundos");
      }
      steps += (steps.empty() ? "" : " · ") + name + " " +
               std::to_string(std::llround(at.get<double>())) + " ms";
    }
  }
  logging::get("webapi")->info("Página lista ({} ms desde que empezó a cargar)",
                               static_cast<long long>(ms.get<double>()));
  if (!steps.empty()) logging::get("webapi")->debug("Pasos de la página: {}", steps);
  return ok_record();
}

// reset_session(): the answer's "undo" adds the session's count back (sends since stay).
ordered_json reset_session(Api& api, const Args&) {
  const std::int64_t taken = api.parts().pm->config()->session_count;
  api.parts().pm->reset_session();
  ordered_json r = api.state();
  r["undo"] = api.keep_undo([taken](AppConfig& c) {
    c.session_count += taken;
    return true;
  });
  return r;
}

// undo(number): puts back the last delete or reset, once, when `number` is the one its
// answer gave; the records it touched come back fresh.
ordered_json undo(Api& api, const Args& a) {
  const auto refused = [](const char* text, const char* reason) {
    ordered_json r = failure_record(text);
    r["reason"] = reason;  // the page's label for it
    return r;
  };
  const auto put_back = api.take_undo(a.index(0));
  if (!put_back) return refused("Ya no se puede deshacer", "gone");
  bool done = false;
  const auto before = api.parts().pm->config();
  api.edit([&](AppConfig& c) {
    done = put_back(c);
    return done;
  });
  if (!done) return refused("No hay lugar para deshacer: se llegó al máximo", "full");
  // An undone import may bring other listening or pacing settings back: the engine takes
  // them up as set_config has it do.
  const auto after = api.parts().pm->config();
  MacroEngine& engine = *api.parts().engine;
  if (before->rate_limit_enabled != after->rate_limit_enabled ||
      before->rate_limit_max != after->rate_limit_max ||
      before->rate_limit_window != after->rate_limit_window) {
    engine.rebuild_rate_limiter();
  }
  if ((before->hotkey != after->hotkey ||
       before->suppress_mouse_hotkey != after->suppress_mouse_hotkey) &&
      engine.is_running()) {
    engine.restart();
  }
  ordered_json r = ok_record();
  r["profiles"] = api.profiles_record();
  r["templates"] = api.templates_record();
  r["state"] = api.state();
  r["x_cookies"] = x_cookies_record(*api.parts().pm->config());
  return r;
}

ordered_json set_config(Api& api, const Args& a) {
  const ordered_json& partial = a.at(0);
  if (!partial.is_null() && !partial.is_object()) {
    throw BadArguments("set_config: el argumento 1 debe ser un objeto");
  }
  return api.set_config(partial);
}

// set_x_cookies(auth_token, ct0): both are sealed before anything changes, so a cookie is
// never kept in the clear.
ordered_json set_x_cookies(Api& api, const Args& a) {
  const std::string auth_token = a.text(0);
  const std::string ct0 = a.text(1);
  check_length("Cookie auth_token", utf8::trim(auth_token), MAX_COOKIE_CHARS);
  check_length("Cookie ct0", utf8::trim(ct0), MAX_COOKIE_CHARS);
  const SecureStore& secure = *api.parts().secure;
  auto auth = SessionCookie::entered(auth_token, secure);
  auto csrf = SessionCookie::entered(ct0, secure);
  if (!auth || !csrf) return failure_record(COOKIES_NOT_SEALED);
  SessionCookie was_auth, was_csrf;
  api.parts().pm->commit([&](AppConfig& c) {
    was_auth = c.timeline_auth_token;
    was_csrf = c.timeline_ct0;
    c.timeline_auth_token = std::move(*auth);
    c.timeline_ct0 = std::move(*csrf);
    return true;
  });
  ordered_json r = ok_record();
  // A clear answers an "undo" that puts the cookies back as the file held them (sealed; the
  // bridge never holds them in the clear for longer than the configuration does).
  const bool cleared = utf8::is_blank(auth_token) && utf8::is_blank(ct0);
  if (cleared && (!was_auth.stored.empty() || !was_csrf.stored.empty())) {
    r["undo"] = api.keep_undo([was_auth, was_csrf](AppConfig& c) {
      c.timeline_auth_token = was_auth;
      c.timeline_ct0 = was_csrf;
      return true;
    });
  }
  return r;
}

ordered_json history(Api& api, const Args&) {
  ordered_json list = ordered_json::array();
  for (const auto& entry : api.parts().engine->execution_history()) {
    list.push_back(entry.to_json());
  }
  return list;
}

ordered_json profile_counters(Api& api, const Args&) {
  ordered_json list = ordered_json::array();
  for (const auto& p : api.parts().pm->config()->profiles) {
    ordered_json e = ordered_json::object();
    e["name"] = p.name;
    e["counter"] = p.counter;
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace

void register_core_operations(OperationTable& table) {
  table.add("bootstrap", 0, 0, bootstrap);
  table.add("state", 0, 0, state);
  table.add("page_ready", 1, 2, page_ready);
  table.add("watermark_state", 0, 0, watermark_state);
  table.add("engine_start", 0, 0, engine_start);
  table.add("engine_stop", 0, 0, engine_stop);
  table.add("cooldown_cancel", 0, 0, cooldown_cancel);
  table.add("test_send", 0, 0, test_send);
  table.add("reset_session", 0, 0, reset_session);
  table.add("undo", 1, 1, undo);
  table.add("set_config", 0, 1, set_config);
  table.add("set_x_cookies", 2, 2, set_x_cookies);
  table.add("history", 0, 0, history);
  table.add("profile_counters", 0, 0, profile_counters);
}

}  // namespace tavlin
