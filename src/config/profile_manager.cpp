/*
 * Keeps the live configuration as shared immutable snapshots and its JSON file in step with them.
 * An edit copies the current snapshot, changes the copy under writer_mutex_ and swaps the pointer
 * in publish(); readers copy only the pointer, so a snapshot they hold stays alive and unchanged.
 * Locks are taken in the order save_mutex_, writer_mutex_, snapshot_mutex_ and are not recursive:
 * an edit callback may call config(), but not update(), commit() or save(). Edits through commit()
 * reach the file before they go live, while engine sends go live first and are saved in batches.
 */
#include "config/profile_manager.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/errors.h"
#include "base/json_text.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "config/secure_store.h"
#include "platform/private_file.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

logging::Logger log() {
  return logging::get("profiles");
}

std::system_error errno_error(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ProfileManager::ProfileManager(fs::path config_path, std::shared_ptr<const SecureStore> secure,
                               std::shared_ptr<Clock> clock, std::uint64_t seed)
    : path_(std::move(config_path)),
      secure_(std::move(secure)),
      clock_(std::move(clock)),
      rng_(seed) {
  {
    // Defaults go in first, so config() has a snapshot even when load() finds no usable file. The
    // block ends before load(), which takes this same lock itself.
    std::lock_guard lock(writer_mutex_);
    publish(AppConfig{});
  }
  load();
}

std::shared_ptr<const AppConfig> ProfileManager::config() const {
  std::lock_guard lock(snapshot_mutex_);
  return current_;
}

// Identities come from a counter that only grows, so one is not reused after its profile is
// removed; 0 marks a profile that has none yet.
void ProfileManager::assign_uids(AppConfig& c) {
  for (Profile& p : c.profiles) {
    if (p.uid == 0) p.uid = next_uid_++;
  }
}

std::shared_ptr<const AppConfig> ProfileManager::publish(AppConfig next) {
  assign_uids(next);
  auto snapshot = std::make_shared<const AppConfig>(std::move(next));
  // The copy is built before this lock, so readers wait only for the pointer swap.
  std::lock_guard lock(snapshot_mutex_);
  current_ = snapshot;
  return snapshot;
}

std::shared_ptr<const AppConfig> ProfileManager::update(
    const std::function<void(AppConfig&)>& change) {
  std::lock_guard lock(writer_mutex_);
  AppConfig next = *config();
  change(next);
  return publish(std::move(next));
}

std::shared_ptr<const AppConfig> ProfileManager::commit(
    const std::function<bool(AppConfig&)>& change, bool backup) {
  std::lock_guard save_lock(save_mutex_);
  std::lock_guard lock(writer_mutex_);
  AppConfig next = *config();
  // An exception from `change` leaves here as it is, with nothing written or published: only the
  // write below is turned into SaveFailed.
  if (!change(next)) return config();
  // Done before the write, so the copy written is the very one published; the pass inside
  // publish() then finds no profile left to number.
  assign_uids(next);
  try {
    write(next, backup);
  } catch (const std::exception& e) {
    const std::string why = error_text(e.what());
    log()->error("Error guardando config: {}", why);
    throw SaveFailed("No se pudo guardar la configuración: " + why);
  }
  pending_saves_ = 0;  // the file holds every count made so far
  return publish(std::move(next));
}

void ProfileManager::replace(AppConfig config) {
  std::lock_guard lock(writer_mutex_);
  publish(std::move(config));
}

// ---- files -----------------------------------------------------------------

std::optional<AppConfig> ProfileManager::read_file(const fs::path& file) const {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec) throw std::system_error(ec, file.string());
  if (size > MAX_CONFIG_FILE_BYTES) {
    throw ConfigError("el archivo pesa " + std::to_string(size) + " bytes, más de lo admitido");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw errno_error(file.string());
  // An empty file sets the fail bit of `text`, not of `in`, so it passes the check below and
  // reaches from_text() as an empty text.
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw errno_error(file.string());
  return AppConfig::from_text(text.str(), *secure_);
}

void ProfileManager::load() {
  const fs::path backup = fs::path(path_.string() + ".bak");
  // The backup is tried when the main file is absent, or when reading it throws. If neither file
  // loads, the configuration already in force stays.
  for (const fs::path& file : {path_, backup}) {
    try {
      std::error_code ec;
      const bool config_missing = !fs::exists(path_, ec);
      std::optional<AppConfig> loaded = read_file(file);
      if (!loaded) continue;
      {
        // Released before save() below: that takes save_mutex_, which commit() takes ahead of this
        // lock, and holding both in the opposite order could deadlock.
        std::lock_guard lock(writer_mutex_);
        publish(std::move(*loaded));
      }
      if (file == backup) {
        // A save renames config.json to the backup before it renames the new file into
        // place: a missing config.json is a save cut between the two, nothing damaged.
        if (config_missing) {
          log()->warn(
              "config.json faltaba tras un guardado interrumpido — restaurado desde backup");
        } else {
          log()->warn("config.json corrupto — restaurado desde backup");
        }
        save(false);  // keep the good backup: the bad file is not rotated over it
      }
      return;
    } catch (const std::exception& e) {
      log()->warn("Error cargando {}: {}", file.string(), error_text(e.what()));
    }
  }
}

void ProfileManager::write(const AppConfig& c, bool backup) {
  const std::string text = c.file_text();
  if (text.size() > MAX_CONFIG_FILE_BYTES) {
    // Never write what the loader would refuse at the next start.
    throw ConfigError("la configuración pesaría " + std::to_string(text.size()) +
                      " bytes, más de los " + std::to_string(MAX_CONFIG_FILE_BYTES) +
                      " que se pueden cargar");
  }
  const fs::path bak = backup ? fs::path(path_.string() + ".bak") : fs::path();
  // An empty `bak` asks for no rotation, so the existing backup is left alone.
  const std::error_code ec = write_private_file(path_, text, existing_file::replace, bak);
  if (ec) throw std::system_error(ec, path_.string());
}

bool ProfileManager::save(bool backup) {
  std::lock_guard lock(save_mutex_);
  // The snapshot is taken inside the save lock, so the last save writes the newest state.
  const std::shared_ptr<const AppConfig> snapshot = config();
  try {
    write(*snapshot, backup);
    return true;
  } catch (const std::exception& e) {
    log()->error("Error guardando config: {}", error_text(e.what()));
    return false;
  }
}

// ---- profiles --------------------------------------------------------------

std::size_t ProfileManager::selected_index(const AppConfig& c) const {
  if (c.profiles.empty() || c.active_profile < 0) return 0;
  const auto last = c.profiles.size() - 1;
  return std::min(static_cast<std::size_t>(c.active_profile), last);
}

Profile ProfileManager::active_profile() const {
  const auto c = config();
  return c->profiles[selected_index(*c)];
}

std::vector<Profile> ProfileManager::profiles() const {
  return config()->profiles;
}

void ProfileManager::switch_profile(std::int64_t index) {
  update([&](AppConfig& c) {
    // A position out of range leaves the selection as it was.
    if (index >= 0 && index < static_cast<std::int64_t>(c.profiles.size()))
      c.active_profile = index;
  });
}

// With rotation on, draws at random among the profiles whose link is not blank; with fewer than
// two of those it falls back to the selected one. The selection itself does not move.
Profile ProfileManager::execution_profile() {
  const auto c = config();
  if (c->rotate_profiles) {
    std::vector<std::size_t> pool;
    for (std::size_t i = 0; i < c->profiles.size(); ++i) {
      if (!utf8::is_blank(c->profiles[i].link())) pool.push_back(i);
    }
    if (pool.size() >= 2) {
      // Drawing changes the generator's state, so concurrent callers must take turns.
      std::lock_guard lock(rng_mutex_);
      std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
      return c->profiles[pool[pick(rng_)]];
    }
  }
  return c->profiles[selected_index(*c)];
}

std::optional<Profile> ProfileManager::add_profile() {
  bool added = false;
  const auto c = commit([&](AppConfig& next) {
    if (next.profiles.size() >= static_cast<std::size_t>(MAX_PROFILES)) return false;
    Profile p;
    // Numbered by count, so names can repeat: after removing the second of three, the next one
    // added is "Perfil 3" again.
    p.name = "Perfil " + std::to_string(next.profiles.size() + 1);
    next.profiles.push_back(std::move(p));
    added = true;
    return true;
  });
  if (!added) return std::nullopt;
  // Read from the snapshot commit() answered, where the new profile is last; a fresh config()
  // could already hold another thread's edit.
  return c->profiles.back();
}

bool ProfileManager::remove_profile(std::optional<std::int64_t> idx) {
  bool removed = false;
  commit([&](AppConfig& c) {
    // The default is resolved on the copy, under the writer lock, so it is the selection in force
    // at the moment of removal.
    const std::int64_t at = idx.value_or(c.active_profile);
    if (c.profiles.size() <= 1 || at < 0 || at >= static_cast<std::int64_t>(c.profiles.size())) {
      return false;
    }
    c.profiles.erase(c.profiles.begin() + at);
    const auto last = static_cast<std::int64_t>(c.profiles.size()) - 1;
    // Removing the last of three while it is selected leaves `last` at 1, so the selection goes
    // from 2 to 1.
    if (c.active_profile > last) c.active_profile = last;
    removed = true;
    return true;
  });
  return removed;
}

// ---- counters --------------------------------------------------------------

std::string ProfileManager::today() const {
  return local_date(clock_->now());
}

void ProfileManager::count_send(AppConfig& c, std::optional<std::uint64_t> profile_uid) const {
  const std::string date = today();
  Profile* target = &c.profiles[selected_index(c)];
  if (profile_uid) {
    target = nullptr;  // a profile removed since its send gets no per-profile credit
    for (Profile& p : c.profiles) {
      if (p.uid == *profile_uid) target = &p;
    }
  }
  if (target != nullptr) target->counter += 1;
  c.total_count += 1;
  c.session_count += 1;
  // The first send on a new date restarts the day: a count of 12 from yesterday becomes 0 here,
  // then 1 below.
  if (c.daily_date != date) {
    c.daily_date = date;
    c.daily_count = 0;
  }
  c.daily_count += 1;
}

void ProfileManager::increment_counter(std::optional<std::uint64_t> profile_uid) {
  bool save_due = false;
  update([&](AppConfig& c) {
    count_send(c, profile_uid);
    if (++pending_saves_ >= SAVE_EVERY_N_EXECUTIONS) {
      pending_saves_ = 0;
      save_due = true;
    }
  });
  // Saved after update() has released the writer lock, as the lock order requires.
  if (save_due && !save()) {
    // The send was made and stays counted; the next send and flush() try again.
    std::lock_guard lock(writer_mutex_);
    // One short of the threshold, so the next send triggers a save: with a threshold of 5, 0
    // becomes 4 and the next send makes it 5. The max keeps a higher count reached meanwhile.
    pending_saves_ = std::max(pending_saves_, SAVE_EVERY_N_EXECUTIONS - 1);
  }
}

// Unlike increment_counter(), a failed save throws and the send is not counted.
void ProfileManager::count_send_by_hand() {
  commit([&](AppConfig& c) {
    count_send(c, std::nullopt);
    return true;
  });
}

std::optional<std::int64_t> ProfileManager::daily_remaining() const {
  const auto c = config();
  if (!c->daily_cap_enabled) return std::nullopt;
  // A count from another date is spent, so the whole cap is available before the day's first send
  // resets it.
  const std::int64_t used = c->daily_date == today() ? c->daily_count : 0;
  return std::max<std::int64_t>(0, c->daily_cap - used);
}

bool ProfileManager::flush() {
  int due = 0;
  {
    std::lock_guard lock(writer_mutex_);
    due = pending_saves_;
    // Cleared before saving, so sends counted during the save stay pending for the next one.
    pending_saves_ = 0;
  }
  if (due == 0 || save()) return true;
  std::lock_guard lock(writer_mutex_);
  // Restores the debt without losing newer sends: 3 due and 1 counted meanwhile gives 3. It need
  // not be exact, since a save writes the whole snapshot.
  pending_saves_ = std::max(pending_saves_, due);
  return false;
}

void ProfileManager::decrement_counter(std::optional<std::int64_t> idx) {
  const std::string date = today();
  commit([&](AppConfig& c) {
    const std::int64_t at = idx.value_or(c.active_profile);
    if (at < 0 || at >= static_cast<std::int64_t>(c.profiles.size())) {
      throw std::out_of_range("índice de perfil fuera de rango: " + std::to_string(at));
    }
    Profile& p = c.profiles[static_cast<std::size_t>(at)];
    // A profile already at zero leaves the total, session and day untouched too, and nothing is
    // saved.
    if (p.counter <= 0) return false;
    p.counter -= 1;
    c.total_count = std::max<std::int64_t>(0, c.total_count - 1);
    c.session_count = std::max<std::int64_t>(0, c.session_count - 1);
    // The day's count drops only if it belongs to today; an older one is left for the next send to
    // reset.
    if (c.daily_date == date) c.daily_count = std::max<std::int64_t>(0, c.daily_count - 1);
    return true;
  });
}

void ProfileManager::reset_counter(std::optional<std::int64_t> idx) {
  commit([&](AppConfig& c) {
    const std::int64_t at = idx.value_or(c.active_profile);
    if (at < 0 || at >= static_cast<std::int64_t>(c.profiles.size())) {
      throw std::out_of_range("índice de perfil fuera de rango: " + std::to_string(at));
    }
    // The total, session and daily counts keep the sends this profile had.
    c.profiles[static_cast<std::size_t>(at)].counter = 0;
    return true;
  });
}

void ProfileManager::reset_session() {
  // In memory only: it neither saves nor adds to the pending saves.
  update([](AppConfig& c) { c.session_count = 0; });
}

int ProfileManager::pending_saves() const {
  std::lock_guard lock(writer_mutex_);
  return pending_saves_;
}

}  // namespace tavlin
