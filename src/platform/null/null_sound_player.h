// The player used where the machine has no sound output: never available, plays nothing.
// The composition root picks it when no real player is built for the platform.
#pragma once

#include "platform/sound_player.h"

namespace tavlin {

class NullSoundPlayer final : public SoundPlayer {
 public:
  bool available() override;
  void play(const SoundClip& clip) override;
  void stop() override;
};

}  // namespace tavlin
