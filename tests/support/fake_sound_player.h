// A sound player for tests and benchmarks of the core side: records every WAV image it is
// given, can be made unavailable (a sound server that never answers) or failing, and can
// hold each play until stop() as a real one does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound_player.h"

namespace tavlin::test {

class FakeSoundPlayer final : public SoundPlayer {
 public:
  bool is_available = true;
  // When set, play() throws this text after recording the image.
  std::string failure;
  // When set, play() returns only once stop() has been called after it started.
  bool hold_until_stopped = false;

  bool available() override { return is_available; }

  void play(const SoundClip& clip) override {
    std::unique_lock lock(mutex_);
    images_.emplace_back(clip.wav.begin(), clip.wav.end());
    ++playing_;
    changed_.notify_all();
    if (hold_until_stopped) {
      const std::uint64_t started = stops_;
      changed_.wait(lock, [&] { return stops_ != started; });
    }
    --playing_;
    changed_.notify_all();
    if (!failure.empty()) throw std::runtime_error(failure);
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    ++stops_;
    changed_.notify_all();
  }

  std::vector<std::vector<std::uint8_t>> images() const {
    std::lock_guard lock(mutex_);
    return images_;
  }

  int playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
  }

  // Waits until `n` images have been given; false after a generous time-out.
  bool wait_images(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return images_.size() >= n; });
  }

  // Waits until `n` plays are going on at once; false after a generous time-out.
  bool wait_playing(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return playing_ == n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> images_;
  int playing_ = 0;
  std::uint64_t stops_ = 0;
};

// A sound server that never answers: the sound manager counts it as unavailable and plays
// nothing.
inline std::shared_ptr<FakeSoundPlayer> silent_player() {
  auto player = std::make_shared<FakeSoundPlayer>();
  player->is_available = false;
  return player;
}

}  // namespace tavlin::test
