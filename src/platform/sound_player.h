// The machine's sound output: plays one in-memory WAV sound at a time, a newer sound
// replacing one still playing. SoundManager calls it from its play threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavlin {

// The encodings a WAV header names (its format tag).
inline constexpr std::uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr std::uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr std::uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// One sound: the whole RIFF/WAVE image and what the core read from its header. A player
// that plays images takes `wav`; one that streams samples takes `samples` and their layout.
struct SoundClip {
  std::span<const std::uint8_t> wav;
  std::span<const std::uint8_t> samples;
  // The encoding; for an extensible header, the tag of its sub-format.
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits_per_sample = 0;
  // Bytes per sample: the bits rounded up to whole bytes.
  std::uint16_t sample_width = 0;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // True when a sound can be played now (there is a player and it can reach its sound
  // server). Never throws, never logs.
  virtual bool available() = 0;

  // Plays the sound and returns when it has been heard to the end, or earlier when a newer
  // play or stop() cut it short. Safe to call from several threads at once. Throws
  // std::runtime_error when the sound cannot be played (an encoding or layout the player
  // does not know, a refused stream).
  virtual void play(const SoundClip& clip) = 0;

  // Cuts short the sound that is playing, if any. Never throws.
  virtual void stop() = 0;
};

}  // namespace tavlin
