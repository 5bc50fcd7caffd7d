#include "platform/windows/win32_sound_player.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <stdexcept>

namespace tavlin::win32 {

bool Win32SoundPlayer::available() {
  return waveOutGetNumDevs() > 0;
}

void Win32SoundPlayer::play(const SoundClip& clip) {
  if (clip.wav.empty()) throw std::runtime_error("sonido vacío");
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(mutex_);
    mine = ++generation_;
  }
  // The system reads the image while it plays; the call returns when the sound has ended.
  const BOOL played = PlaySoundW(reinterpret_cast<LPCWSTR>(clip.wav.data()), nullptr, SND_MEMORY);
  std::lock_guard lock(mutex_);
  if (!played && generation_ == mine) {
    throw std::runtime_error("el reproductor de sonidos de Windows rechazó el sonido");
  }
}

void Win32SoundPlayer::stop() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  PlaySoundW(nullptr, nullptr, 0);
}

}  // namespace tavlin::win32
