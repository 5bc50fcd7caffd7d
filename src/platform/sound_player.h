// The machine's sound output: plays one whole in-memory WAV image at a time, a newer
// image replacing one still playing. SoundManager calls it from its play threads.
#pragma once

#include <cstdint>
#include <span>

namespace tavlin {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // True when a sound can be played now (there is a player and it can reach its sound
  // server). Never throws, never logs.
  virtual bool available() = 0;

  // Plays a whole RIFF/WAVE image and returns when it has been heard to the end, or
  // earlier when a newer play or stop() cut it short. Safe to call from several threads
  // at once. Throws std::runtime_error when the image cannot be played (an encoding the
  // player does not know, a damaged header, a refused stream).
  virtual void play(std::span<const std::uint8_t> wav) = 0;

  // Cuts short the sound that is playing, if any. Never throws.
  virtual void stop() = 0;
};

}  // namespace tavlin
