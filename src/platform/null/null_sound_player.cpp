/*
 * Reports no sound output and turns play and stop into no-ops.
 */
#include "platform/null/null_sound_player.h"

namespace tavlin {

bool NullSoundPlayer::available() {
  return false;
}

void NullSoundPlayer::play(const SoundClip& /*clip*/) {}

void NullSoundPlayer::stop() {}

}  // namespace tavlin
