/*
 * Answers the page's calls: an operation is looked up by name in a table, its argument count is
 * checked, and it runs with the Api and an Args view that reads each argument as a wanted type or
 * refuses it. The constructor fills that table and hooks the engine's status and executing
 * callbacks, whose latest values are kept for the state record. Operations change the
 * configuration through edit and may leave a step that undoes the change. Status, update data,
 * window, random generator and undo step each have their own mutex, since calls and callbacks may
 * come from different threads. The record functions turn the current configuration and engine
 * state into JSON.
 */
#include "bridge/api.h"

#include <limits>
#include <utility>

#include "base/errors.h"
#include "base/saturate.h"
#include "base/utf8.h"
#include "bridge/languages.h"
#include "bridge/records.h"
#include "bridge/theme.h"
#include "config/config_fields.h"
#include "config/secure_store.h"
#include "engine/macro_engine.h"
#include "platform/window_host.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"

namespace tavlin {

namespace {

// A static, like the empty list below, so that at and list can return a reference that stays valid
// when there is no value to refer to.
const ordered_json& null_json() {
  static const ordered_json n = nullptr;
  return n;
}

const ordered_json& empty_list() {
  static const ordered_json l = ordered_json::array();
  return l;
}

}  // namespace

void check_length(std::string_view what, std::string_view text, std::size_t max) {
  // The configuration's own bound check, so an edit is refused in the words of the loader.
  try {
    check_chars(what, text, max);
  } catch (const ConfigError& e) {
    // Turned into the error type for arguments, so a caller of an operation meets one type for
    // unacceptable input.
    throw BadArguments(e.what());
  }
}

// count is the size the list would have after the edit, so exactly max still passes: with max 5, a
// count of 6 is refused as "como máximo 5 (serían 6)".
void check_count(std::string_view what, std::size_t count, std::size_t max) {
  if (count <= max) return;
  throw BadArguments(std::string(what) + ": como máximo " + std::to_string(max) + " (serían " +
                     std::to_string(count) + ")");
}

// ---- arguments -----------------------------------------------------------------

Args::Args(std::string_view operation, const ordered_json& values)
    : operation_(operation), values_(values) {
  if (!values_.is_array()) throw BadArguments("los argumentos deben ser una lista");
}

// An argument left out reads as null, the same as one sent as null; this is how trailing arguments
// can be optional. The test also keeps operator[] from being used past the end of a const array,
// which is undefined.
const ordered_json& Args::at(std::size_t i) const {
  return i < values_.size() ? values_[i] : null_json();
}

// Always throws, so the readers below need no return after calling it. Positions count from 0 in
// the code and from 1 in the message: i = 0 is "el argumento 1".
void Args::refuse(std::size_t i, const char* wanted) const {
  throw BadArguments(operation_ + ": el argumento " + std::to_string(i + 1) + " debe ser " +
                     wanted);
}

std::int64_t Args::index(std::size_t i) const {
  const ordered_json& v = at(i);
  switch (v.type()) {
    case ordered_json::value_t::number_integer:
      return v.get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned. One above the signed range is held
    // at the maximum instead of wrapping to a negative index: 9223372036854775808 becomes
    // 9223372036854775807.
    case ordered_json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    case ordered_json::value_t::number_float:
      // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
      return saturate(v.get<double>());
    case ordered_json::value_t::string:
      try {
        return saturate(to_number(v, "idx"));
      } catch (const ConfigError&) {
        refuse(i, "un número");
      }
    // Null lands here too, so a missing number is refused, unlike a missing text or list, which
    // reads as empty.
    default:
      refuse(i, "un número");
  }
}

std::string Args::text(std::size_t i) const {
  const ordered_json& v = at(i);
  if (v.is_null()) return std::string();
  if (!v.is_string()) refuse(i, "un texto");
  return v.get<std::string>();
}

// Tells a text that was sent, even an empty one, from one left out; text gives "" for both.
bool Args::has_text(std::size_t i) const {
  const ordered_json& v = at(i);
  if (v.is_null()) return false;
  if (!v.is_string()) refuse(i, "un texto");
  return true;
}

const ordered_json& Args::list(std::size_t i) const {
  const ordered_json& v = at(i);
  if (v.is_null()) return empty_list();
  if (!v.is_array()) refuse(i, "una lista");
  return v;
}

// ---- the bridge ----------------------------------------------------------------

Api::Api(ApiParts parts, std::string version, ordered_json update_info, std::uint64_t seed)
    : parts_(std::move(parts)),
      version_(std::move(version)),
      update_info_(std::move(update_info)),
      rng_(seed) {
  // Checked before the first use of the engine below. The stores and the settings are not checked
  // here because they may be null; the code that uses them tests for it.
  if (!parts_.pm || !parts_.engine || !parts_.secure || !parts_.clock) {
    throw std::invalid_argument("Api necesita el gestor de perfiles, el motor y el reloj");
  }
  if (!parts_.desktop_services || !parts_.mouse || !parts_.updater || !parts_.process_exit ||
      !parts_.http) {
    throw std::invalid_argument(
        "Api necesita los servicios del escritorio, el ratón, el actualizador, la salida y el "
        "cliente HTTP");
  }
  // Both callbacks capture this, so they must be taken off the engine before the Api goes away;
  // the destructor does that.
  parts_.engine->set_status_callback([this](const StatusLine& line) { _on_status(line); });
  parts_.engine->set_executing_callback([this](bool on) { _on_executing(on); });
  register_core_operations(operations_);
  register_profile_operations(operations_);
  register_tool_operations(operations_);
  register_update_operations(operations_);
  register_stats_operations(operations_);
}

Api::~Api() {
  // Waits first for the steps started through spawn, so that none is still running while members
  // are destroyed.
  exit_thread_.join_all();
  parts_.engine->set_status_callback(nullptr);
  parts_.engine->set_executing_callback(nullptr);
}

std::vector<std::string> Api::operation_names() const {
  return operations_.names();
}

ordered_json Api::call(std::string_view name, const ordered_json& args) {
  // Internal operations are never in the table; the check keeps it so if one is added.
  if (name.empty() || name.front() == '_') {
    throw UnknownOperation("operación desconocida: " + std::string(name));
  }
  const Operation* op = operations_.find(name);
  if (op == nullptr) throw UnknownOperation("operación desconocida: " + std::string(name));
  const Args a(name, args);
  // Both bounds are inclusive. With 1 to 3 allowed, four arguments give "recibe 1 a 3 argumentos,
  // no 4"; when the bounds are equal only one number is named.
  if (a.size() < op->min_args || a.size() > op->max_args) {
    const std::string wanted = op->min_args == op->max_args ? std::to_string(op->min_args)
                                                            : std::to_string(op->min_args) + " a " +
                                                                  std::to_string(op->max_args);
    throw BadArguments(std::string(name) + " recibe " + wanted + " argumentos, no " +
                       std::to_string(a.size()));
  }
  // Only the run itself goes through guarded. An unknown name or a wrong count was thrown above,
  // so it reaches the caller as an exception whichever way the operation handles failure.
  if (op->on_failure == OnFailure::answer) {
    return guarded(std::string(name) + " falló", [&] { return op->run(*this, a); });
  }
  return op->run(*this, a);
}

void Api::_on_status(const StatusLine& line) {
  std::lock_guard lock(status_mutex_);
  status_ = line;
}

void Api::_on_executing(bool state) {
  executing_ = state;
}

std::string Api::status() const {
  std::lock_guard lock(status_mutex_);
  return status_.text;
}

// Copies the whole line under one lock, so its text, key and arguments belong together; separate
// reads could mix two lines.
StatusLine Api::status_line_now() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void Api::set_update_info(ordered_json info) {
  std::lock_guard lock(update_mutex_);
  update_info_ = std::move(info);
}

ordered_json Api::update_info() const {
  std::lock_guard lock(update_mutex_);
  return update_info_;
}

void Api::set_window(std::shared_ptr<WindowHost> window) {
  std::lock_guard lock(window_mutex_);
  window_ = std::move(window);
}

std::shared_ptr<WindowHost> Api::window() const {
  std::lock_guard lock(window_mutex_);
  return window_;
}

// Falls back to the built-in defaults when no settings were handed over, so callers need no null
// test.
const Settings& Api::settings() const {
  return parts_.settings ? *parts_.settings : default_settings_;
}

void Api::edit(const std::function<bool(AppConfig&)>& change) {
  parts_.pm->commit(change);
}

// The lock is held for the whole callback, so a series of draws made in one call is not
// interleaved with those of another thread.
void Api::draw(const std::function<void(std::mt19937_64&)>& use) {
  std::lock_guard lock(rng_mutex_);
  use(rng_);
}

// Only one undo step is kept: a new one replaces the last and gets the next id. If this returns 5,
// the step with id 4 can no longer be taken.
std::int64_t Api::keep_undo(std::function<bool(AppConfig&)> put_back) {
  const double now = parts_.clock->monotonic();
  std::lock_guard lock(undo_mutex_);
  undo_ = std::move(put_back);
  undo_kept_at_ = now;
  return ++undo_id_;
}

std::function<bool(AppConfig&)> Api::take_undo(std::int64_t id) {
  const double now = parts_.clock->monotonic();
  std::lock_guard lock(undo_mutex_);
  // An outdated id leaves the current step in place, so a late press on an old undo cannot use up
  // the newer one.
  if (id != undo_id_ || !undo_) return nullptr;
  // Emptied before the age is tested, so a step is handed out at most once and an expired one is
  // dropped as well. An age of exactly UNDO_SECONDS still counts as in time.
  auto put_back = std::exchange(undo_, nullptr);
  if (now - undo_kept_at_ > UNDO_SECONDS) return nullptr;
  return put_back;
}

// The destructor joins these threads, so a step may use the Api while it runs. False means that
// the thread could not be started.
bool Api::spawn(std::function<void()> step) {
  return exit_thread_.spawn(std::move(step));
}

// ---- records -------------------------------------------------------------------

ordered_json Api::state() const {
  // Fetched once and held, so the counters, the profile and the key below are read from the same
  // configuration object.
  const auto c = parts_.pm->config();
  const std::optional<std::int64_t> remaining = parts_.pm->daily_remaining();
  const bool has_profile = !c->profiles.empty();
  ordered_json s = ordered_json::object();
  s["running"] = parts_.engine->is_running();
  s["executing"] = executing_.load();
  s["idle"] = parts_.engine->is_idle();  // nothing more is sent until the next press
  // The Spanish line as it has always been, and beside it its key and arguments, which the
  // page shows in the user's language.
  const StatusLine line = status_line_now();
  s["status"] = line.text;
  s["status_key"] = line.key;
  ordered_json args = ordered_json::object();
  for (const auto& [name, value] : line.args) args[name] = value;
  s["status_args"] = std::move(args);
  s["session"] = c->session_count;
  s["total"] = c->total_count;
  // selected_profile is called only when there is a profile; an empty list shows a dash and a
  // counter of 0.
  s["active_profile_name"] = has_profile ? selected_profile(*c).name : std::string("—");
  s["active_profile_counter"] = has_profile ? selected_profile(*c).counter : 0;
  s["rotate_profiles"] = c->rotate_profiles;
  s["hotkey"] = c->hotkey;
  s["cooling"] = parts_.engine->is_cooling();
  s["cooldown_left"] = parts_.engine->cooldown_seconds_left();
  // No value becomes JSON null, which the page can tell apart from 0 remaining.
  s["daily_remaining"] = remaining ? ordered_json(*remaining) : ordered_json(nullptr);
  // Where a desktop's portal binds the trigger key, whether it does now: the page asks for
  // the desktop's own shortcut again when it does not.
  if (const auto& binding = parts_.facilities.shortcut_binding) {
    // The key is left out altogether when the desktop has no such binding.
    s["shortcut_binding"] = binding->key();
  }
  return s;
}

ordered_json Api::profiles_record() const {
  const auto c = parts_.pm->config();
  ordered_json r = ordered_json::object();
  r["profiles"] = profile_list(*c);
  r["active"] = c->active_profile;
  r["rotate"] = c->rotate_profiles;
  return r;
}

ordered_json Api::templates_record() const {
  return templates_of(*parts_.pm->config());
}

ordered_json Api::watermark_record() const {
  ordered_json r = ordered_json::object();
  r["remove"] = parts_.pm->config()->remove_watermark;
  return r;
}

ordered_json Api::bootstrap() const {
  const auto c = parts_.pm->config();
  ordered_json presets = ordered_json::object();
  // Only the swatch of each preset is sent; at throws if a preset lacks one.
  for (const auto& [key, preset] : ACCENT_PRESETS().items()) presets[key] = preset.at("swatch");
  ordered_json b = ordered_json::object();
  b["version"] = version_;
  // A separate JSON object, so erasing the two cookie entries from it leaves the stored
  // configuration untouched.
  ordered_json config = c->to_dict();
  // The page learns whether cookies are kept and usable, never their stored form.
  config.erase("timeline_auth_token");
  config.erase("timeline_ct0");
  b["config"] = std::move(config);
  b["accent_hex"] = _accent_hex(c->accent_preset);
  b["profiles"] = profile_list(*c);
  b["templates"] = templates_of(*c);
  b["strings"] = strings_for_language(c->language);
  b["accent_presets"] = std::move(presets);
  b["state"] = state();
  b["update"] = update_info();
  ordered_json wm = ordered_json::object();
  wm["remove"] = c->remove_watermark;
  b["watermark"] = std::move(wm);
  b["x_cookies"] = x_cookies_record(*c);
  const DesktopFacilities& f = parts_.facilities;
  // The names as the log gives them, and beside them their keys, which the page translates.
  b["desktop"] = {{"input", f.input.name},
                  {"shortcuts", f.shortcuts.name},
                  {"keyboard", f.keyboard.name},
                  {"clipboard", f.clipboard.name},
                  {"title", f.title.name},
                  {"keys",
                   {{"input", f.input.key},
                    {"shortcuts", f.shortcuts.key},
                    {"keyboard", f.keyboard.key},
                    {"clipboard", f.clipboard.key},
                    {"title", f.title.key}}},
                  {"trigger_command", parts_.trigger_command}};
  // Has to follow the assignment of "desktop", which would otherwise replace the object and lose
  // this key.
  if (const auto& binding = f.shortcut_binding) b["desktop"]["shortcut_binding"] = binding->key();
  return b;
}

// ---- closing -------------------------------------------------------------------

void Api::on_closing() {
  // Each step has its own guarded call and label. The engine is stopped before the counters are
  // flushed, since a running engine could still change them after the write; the stores are closed
  // last, and only if they exist.
  guarded("Error deteniendo el motor al cerrar", [&] { parts_.engine->stop(); });
  guarded("Error guardando contadores al cerrar", [&] { parts_.pm->flush(); });
  guarded("Error cerrando StatsStore", [&] {
    if (parts_.stats_store) parts_.stats_store->close();
  });
  guarded("Error cerrando GrowthStore", [&] {
    if (parts_.growth_store) parts_.growth_store->close();
  });
}

}  // namespace tavlin
