// The Windows sound output: the system's own player (PlaySound) with the whole in-memory
// WAV image and SND_MEMORY alone, so a play lasts as long as its sound and a newer sound
// anywhere in the process stops the one before. The composition root hands it to
// SoundManager.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/sound_player.h"

namespace tavlin::win32 {

class Win32SoundPlayer final : public SoundPlayer {
 public:
  // True while the system has a wave output device.
  bool available() override;
  // Plays whatever the system's player plays (PCM and the encodings it has codecs for).
  void play(const SoundClip& clip) override;
  void stop() override;

 private:
  std::mutex mutex_;
  // Bumped by every play and stop: a play whose number is no longer the newest was cut
  // short, and the system's answer for it is no failure.
  std::uint64_t generation_ = 0;
};

}  // namespace tavlin::win32
