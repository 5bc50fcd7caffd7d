/*
 * Turns a clip's format into a PulseAudio sample spec, opens a playback stream for it and writes
 * the samples in short pieces, holding the calling thread until the sound has ended or been
 * replaced. Threads meet only in one counter under a mutex: starting or stopping a sound raises
 * it, and a running sound compares its own number with it before each write and once more before
 * draining. A format that cannot be played, or a failure to open, write or drain, is thrown as a
 * runtime error.
 */
#include "platform/linux/pulse_sound_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavlin {

namespace {

struct SimpleFree {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using Stream = std::unique_ptr<pa_simple, SimpleFree>;

// A short server buffer, so that a replaced or stopped sound falls silent quickly.
constexpr pa_usec_t BUFFER_USEC = 50'000;
// Bytes handed over per write: about 10 ms, between which a newer play is noticed.
constexpr std::size_t CHUNKS_PER_SECOND = 100;

// The width counts bytes: one-byte PCM is unsigned and wider PCM signed little-endian, as WAV
// stores them. A pair not listed, such as float with a width of 8, reaches the throw.
pa_sample_format_t sample_format(const SoundClip& info) {
  switch (info.format) {
    case WAVE_FORMAT_PCM:
      switch (info.sample_width) {
        case 1:
          return PA_SAMPLE_U8;
        case 2:
          return PA_SAMPLE_S16LE;
        case 3:
          return PA_SAMPLE_S24LE;
        case 4:
          return PA_SAMPLE_S32LE;
        default:
          break;
      }
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (info.sample_width == 4) return PA_SAMPLE_FLOAT32LE;
      break;
    case WAVE_FORMAT_ALAW:
      if (info.sample_width == 1) return PA_SAMPLE_ALAW;
      break;
    case WAVE_FORMAT_MULAW:
      if (info.sample_width == 1) return PA_SAMPLE_ULAW;
      break;
    default:
      break;
  }
  throw std::runtime_error("unsupported WAV encoding: format " + std::to_string(info.format) +
                           ", " + std::to_string(info.bits_per_sample) + " bits");
}

Stream open_stream(const std::string& application_name, const pa_sample_spec& spec,
                   const pa_buffer_attr* attr) {
  int error = 0;
  Stream stream(pa_simple_new(nullptr, application_name.c_str(), PA_STREAM_PLAYBACK, nullptr,
                              "sonido", &spec, nullptr, attr, &error));
  if (!stream) throw std::runtime_error(pa_strerror(error));
  return stream;
}

}  // namespace

PulseSoundPlayer::PulseSoundPlayer(std::string application_name)
    : application_name_(std::move(application_name)) {}

bool PulseSoundPlayer::available() {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
  int error = 0;
  Stream probe(pa_simple_new(nullptr, application_name_.c_str(), PA_STREAM_PLAYBACK, nullptr,
                             "sonido", &spec, nullptr, nullptr, &error));
  return probe != nullptr;
}

bool PulseSoundPlayer::current(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation == generation_;
}

void PulseSoundPlayer::stop() {
  std::lock_guard lock(mutex_);
  // Does not wait for silence: the thread that is playing sees the new number at its next check
  // and flushes its own stream.
  ++generation_;
}

void PulseSoundPlayer::play(const SoundClip& info) {
  pa_sample_spec spec{};
  spec.format = sample_format(info);
  spec.rate = info.sample_rate;
  // The field is one byte, so 258 channels would wrap to 2 without the clamp; the test below also
  // looks at the unclamped count.
  spec.channels = static_cast<std::uint8_t>(std::min<std::uint16_t>(info.channels, 255));
  if (info.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
    throw std::runtime_error("unsupported WAV layout: " + std::to_string(info.channels) +
                             " channels at " + std::to_string(info.sample_rate) + " Hz");
  }
  // Cuts off a trailing partial frame, as the server takes whole frames only: 16-bit stereo has
  // 4-byte frames, so 1,003 bytes become 1,000. The spec must have passed the check above, or the
  // frame size could be 0.
  const std::size_t frame = pa_frame_size(&spec);
  std::span<const std::uint8_t> data = info.samples.first(info.samples.size() / frame * frame);

  std::uint64_t generation = 0;
  {
    // A newer sound replaces the one still playing.
    std::lock_guard lock(mutex_);
    // Taken only after the format checks, so an unplayable clip throws without silencing the
    // current sound, while an empty one still replaces it.
    generation = ++generation_;
  }
  if (data.empty()) return;

  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // For 16-bit stereo at 44,100 Hz this is 2,205 frames, or 8,820 bytes. The fields set to -1
  // leave the choice to the server.
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(BUFFER_USEC, &spec));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  Stream stream = open_stream(application_name_, spec, &attr);

  // Whole frames again: 176,400 bytes a second give 1,764 bytes, or 441 frames. The minimum of one
  // frame keeps the loop advancing at rates below 100 Hz, where the division gives 0.
  const std::size_t chunk =
      std::max<std::size_t>(1, pa_bytes_per_second(&spec) / CHUNKS_PER_SECOND / frame) * frame;
  int error = 0;
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    if (!current(generation)) {
      pa_simple_flush(stream.get(), &error);
      return;
    }
    const std::size_t n = std::min(chunk, data.size() - at);
    if (pa_simple_write(stream.get(), data.data() + at, n, &error) < 0) {
      throw std::runtime_error(pa_strerror(error));
    }
  }
  if (!current(generation)) {
    pa_simple_flush(stream.get(), &error);
    return;
  }
  // Waits for the buffered rest to be heard; freeing the stream right after the last write could
  // cut off the end.
  if (pa_simple_drain(stream.get(), &error) < 0) throw std::runtime_error(pa_strerror(error));
}

}  // namespace tavlin
