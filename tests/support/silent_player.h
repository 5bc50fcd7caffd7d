// A sound server that never answers: the sound manager counts it as unavailable and plays
// nothing. For the bridge tests and benchmarks, which need a sound manager but no sound.
#pragma once

#include <cstdint>
#include <span>

#include "platform/sound_player.h"

namespace tavlin::test {

class SilentPlayer final : public SoundPlayer {
 public:
  bool available() override { return false; }
  void play(const SoundClip&) override {}
  void stop() override {}
};

}  // namespace tavlin::test
