// The Linux sound output: WAV images played through the desktop's PulseAudio server, one
// stream per sound. The composition root builds it and hands it to SoundManager.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/sound_player.h"

namespace tavlin {

class PulseSoundPlayer final : public SoundPlayer {
 public:
  // `application_name` is what the sound server shows for the streams.
  explicit PulseSoundPlayer(std::string application_name = "Tavlin");

  // Connects to the server to see whether it answers; false when none can be reached.
  bool available() override;
  // Plays 8-, 16-, 24- and 32-bit PCM, 32-bit float, A-law and µ-law images.
  void play(const SoundClip& clip) override;
  void stop() override;

 private:
  bool current(std::uint64_t generation);

  std::string application_name_;
  std::mutex mutex_;
  // Bumped by every play and stop: a stream whose number is no longer the newest stops.
  std::uint64_t generation_ = 0;
};

}  // namespace tavlin
