/*
 * Turns a request for the confirmation sound into a worker thread that builds a WAV image in
 * memory and hands it to the player. The public calls settle the enabled flag or the volume on the
 * caller's thread, then start() adds a Worker to a list and launches the body. The mutex guards
 * that list and the done flags. Finished workers are joined at the next start or in the
 * destructor, which keeps stopping the player until all are done.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "sound/wav.h"

namespace tavlin {

namespace {

// Volumes at or below this are silence: nothing is played.
constexpr double SILENT_VOLUME = 0.001;

// A frequency of 10 is raised to 37 and 50000 is cut to 32767, while a duration of 0 or less
// becomes 1 ms; the upper limit on the duration is applied by _generate_beep_wav.
WavBytes configured_beep(std::int64_t frequency, std::int64_t duration_ms, double volume) {
  return _generate_beep_wav(std::clamp(frequency, MIN_BEEP_FREQUENCY, MAX_BEEP_FREQUENCY),
                            std::max<std::int64_t>(1, duration_ms), volume);
}

}  // namespace

SoundManager::SoundManager(ConfigSource config, std::shared_ptr<SoundPlayer> player)
    : config_(std::move(config)), player_(std::move(player)), log_(logging::get("sound")) {
  if (!config_) throw std::invalid_argument("SoundManager needs a configuration source");
  if (!player_) throw std::invalid_argument("SoundManager needs a player");
}

SoundManager::~SoundManager() {
  std::unique_lock lock(mutex_);
  auto all_done = [this] {
    return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.done; });
  };
  // A thread may reach the player just after a stop, so stop again until all are done.
  while (!all_done()) {
    // Released around stop(), since a worker needs this mutex to mark itself done.
    lock.unlock();
    player_->stop();
    lock.lock();
    finished_.wait_for(lock, std::chrono::milliseconds(20), all_done);
  }
  for (Worker& w : workers_) w.thread.join();
}

std::shared_ptr<const AppConfig> SoundManager::snapshot() const {
  auto config = config_();
  if (!config) throw std::runtime_error("no configuration");
  return config;
}

void SoundManager::start(std::function<void()> body, const char* error_prefix) {
  std::lock_guard lock(mutex_);
  // Finished threads are only a join away from gone.
  for (auto it = workers_.begin(); it != workers_.end();) {
    // Seeing done while holding the mutex means the thread has already released it and has only to
    // return, so this join is brief and cannot deadlock.
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  // The list entry comes first because the thread captures its iterator, which std::list keeps
  // valid while other workers are added or erased.
  auto worker = workers_.emplace(workers_.end());
  try {
    // The thread marks itself done under the lock held here, so it cannot do so before
    // its handle is stored.
    worker->thread = std::thread([this, worker, body = std::move(body)] {
      // An exception leaving the body would end the process, so the bodies passed in catch and log
      // their own.
      body();
      std::lock_guard done_lock(mutex_);
      worker->done = true;
      finished_.notify_all();
    });
  } catch (const std::exception& e) {
    // Without a thread nothing would ever set done, and the destructor would wait for this entry
    // forever.
    workers_.erase(worker);
    log_->warn("{}{}", error_prefix, e.what());
  }
}

void SoundManager::play() {
  try {
    if (!snapshot()->sound_enabled) return;
  } catch (const std::exception& e) {
    log_->warn("Error sonido: {}", e.what());
    return;
  }
  start([this] { _play_sync(); }, "Error sonido: ");
}

void SoundManager::_play_sync() {
  try {
    if (!player_->available()) return;
    // Read again on the worker: the sound uses the configuration as it stands now, not the one
    // play() checked, and sound_enabled is not looked at again.
    const auto config = snapshot();
    const double volume = _clamp_volume(config->sound_volume);
    if (volume <= SILENT_VOLUME) return;
    WavBytes data;
    if (config->sound_mode == "wav" && !config->sound_wav_path.empty()) {
      data = _scale_wav_file(std::filesystem::path(config->sound_wav_path), volume);
    } else {
      data = configured_beep(config->sound_frequency, config->sound_duration_ms, volume);
    }
    player_->play(sound_clip(data));
  } catch (const std::exception& e) {
    log_->warn("Error sonido: {}", e.what());
  } catch (...) {
    log_->warn("Error sonido: {}", "error desconocido");
  }
}

void SoundManager::test_beep(std::int64_t frequency, std::int64_t duration_ms,
                             std::optional<double> volume) {
  double vol = 1.0;
  try {
    vol = _clamp_volume(volume ? *volume : snapshot()->sound_volume);
  } catch (const std::exception& e) {
    log_->warn("Error test_beep: {}", e.what());
    return;
  }
  start(
      [this, frequency, duration_ms, vol] {
        try {
          // Asked on the thread: reaching the sound server may take a moment.
          if (!player_->available() || vol <= SILENT_VOLUME) return;
          player_->play(sound_clip(configured_beep(frequency, duration_ms, vol)));
        } catch (const std::exception& e) {
          log_->warn("Error test_beep: {}", e.what());
        } catch (...) {
          log_->warn("Error test_beep: {}", "error desconocido");
        }
      },
      "Error test_beep: ");
}

void SoundManager::test_wav(const std::string& path, std::optional<double> volume) {
  if (path.empty()) return;
  double vol = 1.0;
  try {
    vol = _clamp_volume(volume ? *volume : snapshot()->sound_volume);
  } catch (const std::exception& e) {
    log_->warn("Error test_wav: {}", e.what());
    return;
  }
  start(
      [this, path, vol] {
        try {
          if (!player_->available() || vol <= SILENT_VOLUME) return;
          // The scaled image is a temporary that lives to the end of this full expression, so the
          // clip referring to it stays valid for the whole play() call.
          player_->play(sound_clip(_scale_wav_file(std::filesystem::path(path), vol)));
        } catch (const std::exception& e) {
          log_->warn("Error test_wav: {}", e.what());
        } catch (...) {
          log_->warn("Error test_wav: {}", "error desconocido");
        }
      },
      "Error test_wav: ");
}

}  // namespace tavlin
