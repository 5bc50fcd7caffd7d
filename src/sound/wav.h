// WAV images for the confirmation sound: the synthesised beep, the volume-scaled user's
// file and the header reader; used by SoundManager, which hands the players SoundClips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "platform/sound_player.h"

namespace tavlin {

using WavBytes = std::vector<std::uint8_t>;

inline constexpr int DEFAULT_SAMPLE_RATE = 44100;
// The longest beep that is synthesised: a longer duration is cut to this, so a huge
// configured value cannot build gigabytes of tone in memory.
inline constexpr std::int64_t MAX_BEEP_DURATION_MS = 10'000;
// Synthesis refuses rates outside this range (a rate sizes the buffer it builds).
inline constexpr int MAX_SAMPLE_RATE = 384'000;
// A user's WAV file larger than this is refused rather than read into memory.
inline constexpr std::uintmax_t MAX_WAV_FILE_BYTES = 64ull * 1024 * 1024;

// A file that is not a readable WAV image; what() says why.
class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a WAV header says, and where the sample data lies in the image.
struct WavInfo {
  // The encoding; for an extensible header, the tag of its sub-format.
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits_per_sample = 0;
  // Bytes per sample: the bits rounded up to whole bytes.
  std::uint16_t sample_width = 0;
  // Offset and length of the sample data in the image; the length is what the data
  // chunk declares, cut to the bytes the image really holds.
  std::size_t data_offset = 0;
  std::size_t data_size = 0;
  // The length the data chunk declares (may exceed what the image holds).
  std::size_t declared_data_size = 0;

  std::size_t frame_size() const { return std::size_t{channels} * sample_width; }
};

// Reads the RIFF/WAVE header of an image: the "fmt " chunk, then the "data" chunk (other
// chunks are skipped). Any encoding is reported; throws WavError for a damaged or
// non-WAV image. Never reads outside `image`.
WavInfo parse_wav(std::span<const std::uint8_t> image);

// The image with what its header says, as the players take it; throws WavError as
// parse_wav does. The clip refers to `image`, which must outlive it.
SoundClip sound_clip(std::span<const std::uint8_t> image);

// A whole RIFF/WAVE image with the canonical 44-byte PCM header (format 1) and `data`.
WavBytes make_wav_image(std::uint16_t channels, std::uint16_t sample_width,
                        std::uint32_t sample_rate, std::span<const std::uint8_t> data);

// The volume as a number in 0.0 … 1.0; a value that is not a number counts as 1.0.
double _clamp_volume(double value);
double _clamp_volume(std::string_view text);
double _clamp_volume(const ordered_json& value);

// A sine beep as a whole 16-bit mono WAV image, without any envelope: the tone starts
// and stops at full amplitude. `duration_ms` is raised to 1 and cut to
// MAX_BEEP_DURATION_MS; throws std::invalid_argument for a sample rate outside
// 1 … MAX_SAMPLE_RATE.
WavBytes _generate_beep_wav(std::int64_t frequency, std::int64_t duration_ms, double volume,
                            int sample_rate = DEFAULT_SAMPLE_RATE);

// The WAV file at `path` at the given volume. From 0.999 up the file's bytes come back as
// they are on disk, unparsed. Below, the file must be uncompressed PCM: 16-bit and 8-bit
// samples are scaled, other widths are copied unchanged. Throws WavError (or a
// filesystem error) for a missing, unreadable, oversized or unsupported file.
WavBytes _scale_wav_file(const std::filesystem::path& path, double volume);

}  // namespace tavlin
