#include "platform/null/null_sound_player.h"

namespace tavlin {

bool NullSoundPlayer::available() {
  return false;
}

void NullSoundPlayer::play(std::span<const std::uint8_t> /*wav*/) {}

void NullSoundPlayer::stop() {}

}  // namespace tavlin
