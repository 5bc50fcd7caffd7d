// ProfileManager owns the live configuration and "config.json": loading with fall-back
// to "config.json.bak", atomic saves, the selected and the next send's profile, adding
// and removing profiles, and the send counters with the daily cap and batched saves.
// Readers take an immutable snapshot (config()). The user's edits go through commit(),
// which publishes a change only once the file holds it, so the live configuration never
// shows an edit that a restart would lose; the engine's counts go through update() and
// reach the file in batches. Saves are serialised and always write the newest snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "base/errors.h"
#include "config/app_config.h"
#include "config/config_fields.h"
#include "platform/clock.h"

namespace tavlin {

class SecureStore;

// An edit that was not applied because its save failed; the text says why.
class SaveFailed : public UserError {
 public:
  using UserError::UserError;
};

class ProfileManager {
 public:
  // Loads `config_path` (or its backup) at once.
  ProfileManager(std::filesystem::path config_path, std::shared_ptr<const SecureStore> secure,
                 std::shared_ptr<Clock> clock, std::uint64_t seed = std::random_device{}());

  // The live configuration as an immutable snapshot.
  std::shared_ptr<const AppConfig> config() const;

  // Copies the configuration, lets `change` edit the copy and publishes it, under the
  // writer lock. Profiles without an identity get one. Does not save.
  // Answers the snapshot it published.
  std::shared_ptr<const AppConfig> update(const std::function<void(AppConfig&)>& change);
  // An edit that is saved or not made at all: `change` edits a copy (answering false when
  // it changed nothing: no save, nothing published), the copy is written, and only then
  // published. Holds the writer lock while the file is written, so no count is lost.
  // Throws SaveFailed when the file could not be written; the live configuration then
  // stays as the file holds it. Answers the snapshot in force afterwards.
  std::shared_ptr<const AppConfig> commit(const std::function<bool(AppConfig&)>& change,
                                          bool backup = true);
  // Replaces the configuration whole (an import); pending counter saves are kept.
  void replace(AppConfig config);

  void load();
  // Never throws; on failure logs "Error guardando config: …", keeps memory and the
  // previous files, and answers false.
  bool save(bool backup = true);

  Profile active_profile() const;
  // In memory only; the caller saves.
  void switch_profile(std::int64_t index);
  Profile execution_profile();
  // add_profile, remove_profile, decrement_counter and reset_counter save through
  // commit() and throw SaveFailed as it does.
  std::optional<Profile> add_profile();
  bool remove_profile(std::optional<std::int64_t> idx = std::nullopt);
  // Credits one send to the profile with this identity (the selected one when none is
  // given), the total, the session and the day; saves at every fifth. A failed save
  // keeps the counts (the send was made): it is logged and tried again at the next send
  // and at flush().
  void increment_counter(std::optional<std::uint64_t> profile_uid = std::nullopt);
  // A send made by hand: credited to the selected profile like increment_counter, and
  // saved at once through commit().
  void count_send_by_hand();
  std::optional<std::int64_t> daily_remaining() const;
  // Saves pending counts; false when that save failed (the counts stay pending).
  bool flush();
  // Throw std::out_of_range for a position outside the profiles.
  void decrement_counter(std::optional<std::int64_t> idx = std::nullopt);
  void reset_counter(std::optional<std::int64_t> idx = std::nullopt);
  void reset_session();
  std::vector<Profile> profiles() const;

  const std::filesystem::path& path() const { return path_; }
  int pending_saves() const;

 private:
  std::shared_ptr<const AppConfig> publish(AppConfig next);  // under writer_mutex_
  void assign_uids(AppConfig& c);                            // under writer_mutex_
  // Writes `c` as config.json (rotating the old one to the backup when asked). Throws.
  void write(const AppConfig& c, bool backup);
  // A send's counts in `c`: the profile with this identity (or the selected one), the
  // total, the session and the day.
  void count_send(AppConfig& c, std::optional<std::uint64_t> profile_uid) const;
  std::size_t selected_index(const AppConfig& c) const;
  std::string today() const;
  // Reads one file; nullopt when it does not exist. Throws on anything unusable.
  std::optional<AppConfig> read_file(const std::filesystem::path& file) const;

  std::filesystem::path path_;
  std::shared_ptr<const SecureStore> secure_;
  std::shared_ptr<Clock> clock_;

  mutable std::mutex snapshot_mutex_;  // guards current_ (the pointer only)
  std::shared_ptr<const AppConfig> current_;

  mutable std::mutex writer_mutex_;  // the counter lock: every change of the configuration
  int pending_saves_ = 0;
  std::uint64_t next_uid_ = 1;

  std::mutex save_mutex_;  // one save at a time

  std::mutex rng_mutex_;
  std::mt19937_64 rng_;
};

}  // namespace tavlin
