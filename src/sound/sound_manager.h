// The confirmation sound, built afresh and played on its own thread at every play: the
// send sequence calls play() after each send, a settings screen test_beep()/test_wav().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/logging.h"
#include "config/app_config.h"
#include "platform/sound_player.h"

namespace tavlin {

inline constexpr std::int64_t MIN_BEEP_FREQUENCY = 37;
inline constexpr std::int64_t MAX_BEEP_FREQUENCY = 32767;

class SoundManager {
 public:
  // The live configuration, asked for at every play (the profile manager's snapshot), so
  // a change or an imported configuration is heard from the next play on.
  using ConfigSource = std::function<std::shared_ptr<const AppConfig>()>;

  // Throws std::invalid_argument without a configuration source or a player.
  SoundManager(ConfigSource config, std::shared_ptr<SoundPlayer> player);
  // Stops what plays and waits for every play thread, so none outlives the manager.
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Plays the configured sound on a new thread and returns at once; does nothing when
  // `sound_enabled` is false. Never throws.
  void play();
  // Plays a beep with these settings (the volume defaults to the configured one), even
  // when the sound is turned off. Never throws.
  void test_beep(std::int64_t frequency = 800, std::int64_t duration_ms = 200,
                 std::optional<double> volume = std::nullopt);
  // Plays the WAV file at `path`; does nothing for an empty path. Never throws.
  void test_wav(const std::string& path, std::optional<double> volume = std::nullopt);

  // The body of one play, on the calling thread: reads the configuration, builds the
  // image and plays it to the end. Failures are logged, never thrown.
  void _play_sync();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };

  std::shared_ptr<const AppConfig> snapshot() const;
  // Runs `body` on a new thread; a failure to start one is logged with `error_prefix`.
  void start(std::function<void()> body, const char* error_prefix);

  ConfigSource config_;
  std::shared_ptr<SoundPlayer> player_;
  logging::Logger log_;

  std::mutex mutex_;
  std::condition_variable finished_;
  std::list<Worker> workers_;
};

}  // namespace tavlin
