// ProfileManager owns the live configuration and "config.json": loading with fall-back
// to "config.json.bak", atomic saves, the selected and the next send's profile, adding
// and removing profiles, and the send counters with the daily cap and batched saves.
// Readers take an immutable snapshot (config()); writers go through update(), which
// copies, changes and publishes under the writer lock. No lock is held while a file is
// written; saves are serialised and always write the newest snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "config/app_config.h"
#include "platform/clock.h"

namespace tavlin {

class SecureStore;

// Files above this size are refused by the loader rather than read into memory.
inline constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 64ull * 1024 * 1024;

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
  // Replaces the configuration whole (an import); pending counter saves are kept.
  void replace(AppConfig config);

  void load();
  // Never throws; on failure logs "Error guardando config: …" and keeps memory and the
  // previous files.
  void save(bool backup = true);

  Profile active_profile() const;
  void switch_profile(std::int64_t index);
  Profile execution_profile();
  std::optional<Profile> add_profile();
  bool remove_profile(std::optional<std::int64_t> idx = std::nullopt);
  // Credits one send to the profile with this identity (the selected one when none is
  // given), the total, the session and the day; saves at every fifth.
  void increment_counter(std::optional<std::uint64_t> profile_uid = std::nullopt);
  std::optional<std::int64_t> daily_remaining() const;
  void flush();
  // Throws std::out_of_range for a position outside the profiles.
  void decrement_counter(std::optional<std::int64_t> idx = std::nullopt);
  void reset_counter(std::optional<std::int64_t> idx = std::nullopt);
  void reset_session();
  std::vector<Profile> profiles() const;

  const std::filesystem::path& path() const { return path_; }
  int pending_saves() const;

 private:
  std::shared_ptr<const AppConfig> publish(AppConfig next);  // under writer_mutex_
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
