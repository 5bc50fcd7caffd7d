// The RIFF/WAVE reader and writer are written by hand: the format needs forty lines,
// and no kept library reads a header from memory without also decoding the samples.
#include "sound/wav.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>

namespace tavlin {

namespace {

// Lowest byte first, as RIFF stores its numbers; the caller must have checked that two bytes lie
// at `at`.
std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  // The casts come before the shifts: a byte promotes to int, and one of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Compares four bytes without a bounds check of its own; the char[5] parameter fits a literal of
// four characters and its terminator.
bool id_is(std::span<const std::uint8_t> b, std::size_t at, const char (&id)[5]) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

void put_u16(WavBytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(WavBytes& out, std::uint32_t v) {
  // Lowest byte first: 44100 (0x0000AC44) goes out as 44 AC 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_id(WavBytes& out, const char (&id)[5]) {
  out.insert(out.end(), id, id + 4);
}

// Reads the "fmt " chunk body into `info`: PCM (also inside an extensible header) and the
// other common encodings; the width is the bits rounded up to bytes.
void read_fmt(std::span<const std::uint8_t> body, WavInfo& info) {
  if (body.size() < 16) throw WavError("fmt chunk too short");
  std::uint16_t tag = read_u16(body, 0);
  info.channels = read_u16(body, 2);
  info.sample_rate = read_u32(body, 4);
  info.bits_per_sample = read_u16(body, 14);
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // cbSize (2), valid bits (2), channel mask (4), then the sub-format GUID, whose first
    // two bytes are the plain format tag.
    if (body.size() < 26) throw WavError("extensible fmt chunk too short");
    tag = read_u16(body, 24);
  }
  info.format = tag;
  // 12 bits give (12 + 7) / 8 = 2 bytes and 24 bits give 3; only 0 bits yield the width 0 refused
  // below.
  info.sample_width = static_cast<std::uint16_t>((info.bits_per_sample + 7) / 8);
  if (info.channels == 0) throw WavError("bad # of channels");
  if (info.sample_width == 0) throw WavError("bad sample width");
  if (info.sample_rate == 0) throw WavError("bad frame rate");
}

WavBytes read_whole_file(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) {
    throw WavError("no such file: " + path.string());
  }
  const std::uintmax_t size = std::filesystem::file_size(path);
  // Checked before the buffer is allocated, so a huge file is refused without being read.
  if (size > MAX_WAV_FILE_BYTES) {
    throw WavError("file too large (" + std::to_string(size) + " bytes): " + path.string());
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WavError("cannot open file: " + path.string());
  WavBytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank meanwhile is taken as far as it was read.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return bytes;
}

}  // namespace

WavInfo parse_wav(std::span<const std::uint8_t> image) {
  // Twelve bytes hold the RIFF id, a size and the WAVE id. That size is not read; the walk below
  // is bounded by the image's real length instead.
  if (image.size() < 12 || !id_is(image, 0, "RIFF")) {
    throw WavError("file does not start with RIFF id");
  }
  if (!id_is(image, 8, "WAVE")) throw WavError("not a WAVE file");
  WavInfo info;
  bool have_fmt = false;
  std::size_t at = 12;
  // Chunk sizes are not trusted: every step is checked against what the image holds.
  while (image.size() - at >= 8) {
    const std::size_t size = read_u32(image, at + 4);
    const std::size_t body = at + 8;
    // The loop condition guarantees that body is at most image.size(), so the subtraction cannot
    // wrap. A chunk declaring 1000 bytes with 600 left is taken as 600.
    const std::size_t available = std::min(size, image.size() - body);
    if (id_is(image, at, "fmt ")) {
      read_fmt(image.subspan(body, available), info);
      have_fmt = true;
    } else if (id_is(image, at, "data")) {
      if (!have_fmt) throw WavError("data chunk before fmt chunk");
      info.data_offset = body;
      info.data_size = available;
      info.declared_data_size = size;
      return info;
    }
    // Chunks are padded to an even length.
    const std::size_t next = size + (size & 1);
    // A 5-byte chunk advances by 6. Stopping when the step reaches the image's end keeps `at`
    // inside the image, so the unsigned subtraction in the loop condition cannot wrap.
    if (next >= image.size() - body) break;
    at = body + next;
  }
  throw WavError("fmt chunk and/or data chunk missing");
}

SoundClip sound_clip(std::span<const std::uint8_t> image) {
  const WavInfo info = parse_wav(image);
  SoundClip clip;
  clip.wav = image;
  clip.samples = image.subspan(info.data_offset, info.data_size);
  clip.format = info.format;
  clip.channels = info.channels;
  clip.sample_rate = info.sample_rate;
  clip.bits_per_sample = info.bits_per_sample;
  clip.sample_width = info.sample_width;
  return clip;
}

WavBytes make_wav_image(std::uint16_t channels, std::uint16_t sample_width,
                        std::uint32_t sample_rate, std::span<const std::uint8_t> data) {
  // The RIFF size field holds 36 plus the data length, and that sum must fit in 32 bits.
  if (data.size() > std::numeric_limits<std::uint32_t>::max() - 36u) {
    throw WavError("sample data too large for a WAV file");
  }
  const auto data_size = static_cast<std::uint32_t>(data.size());
  const auto block_align = static_cast<std::uint16_t>(channels * sample_width);
  WavBytes out;
  // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header make the 44.
  out.reserve(44 + data.size());
  put_id(out, "RIFF");
  put_u32(out, 36 + data_size);
  put_id(out, "WAVE");
  put_id(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, WAVE_FORMAT_PCM);
  put_u16(out, channels);
  put_u32(out, sample_rate);
  // Bytes per second: 44100 frames of mono 16-bit sound give 44100 * 2 = 88200.
  put_u32(out, sample_rate * block_align);
  put_u16(out, block_align);
  put_u16(out, static_cast<std::uint16_t>(sample_width * 8));
  put_id(out, "data");
  put_u32(out, data_size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

double _clamp_volume(double value) {
  // A value that is not a number plays at full volume.
  if (std::isnan(value)) return 1.0;
  return std::clamp(value, 0.0, 1.0);
}

// Reads a number from text, tolerating surrounding blanks and one leading plus; anything left over
// makes it count as full volume. " +0.5 " gives 0.5, while "0,5" stops at the comma and gives 1.0,
// as do a blank text and a number too large for a double.
double _clamp_volume(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return 1.0;
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  // std::from_chars accepts a minus sign but not a plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return 1.0;
  return _clamp_volume(value);
}

// Booleans count as 1.0 or 0.0; null, arrays and objects fall through to full volume.
double _clamp_volume(const ordered_json& value) {
  if (value.is_number()) return _clamp_volume(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string())
    return _clamp_volume(std::string_view(value.get_ref<const std::string&>()));
  return 1.0;
}

WavBytes _generate_beep_wav(std::int64_t frequency, std::int64_t duration_ms, double volume,
                            int sample_rate) {
  if (sample_rate < 1 || sample_rate > MAX_SAMPLE_RATE) {
    throw std::invalid_argument("sample rate out of range: " + std::to_string(sample_rate));
  }
  const double vol = _clamp_volume(volume);
  duration_ms = std::min(duration_ms, MAX_BEEP_DURATION_MS);
  const double rate = sample_rate;
  const auto counted =
      static_cast<std::int64_t>(rate * (static_cast<double>(duration_ms) / 1000.0));
  // 200 ms at 44100 Hz makes 8820 samples; a duration of zero still yields one, so the data is not
  // empty.
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(1, counted));
  // Cut to a whole number: volume 0.5 gives 16383 and 1.0 gives 32767, so no sample leaves the
  // 16-bit range.
  const double amplitude = static_cast<double>(static_cast<std::int64_t>(32767 * vol));
  const double step = 2 * std::numbers::pi * static_cast<double>(frequency);

  WavBytes samples(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // Same operation order as the reference formula, so the samples match to the bit.
    const double s = amplitude * std::sin(step * (static_cast<double>(i) / rate));
    // The step through uint16_t gives the two's-complement pattern: -2 becomes 0xFFFE, stored as
    // FE FF.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
    samples[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    samples[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return make_wav_image(1, 2, static_cast<std::uint32_t>(sample_rate), samples);
}

WavBytes _scale_wav_file(const std::filesystem::path& path, double volume) {
  const double vol = _clamp_volume(volume);
  WavBytes file = read_whole_file(path);
  // The header is not checked on this path; the sound_clip() call in SoundManager is what rejects
  // a file that is not a WAV.
  if (vol >= 0.999) return file;

  const WavInfo info = parse_wav(file);
  if (info.format != WAVE_FORMAT_PCM) {
    throw WavError("unknown format: " + std::to_string(info.format));
  }
  // Whole frames only, as the data chunk declares them.
  const std::size_t frame = info.frame_size();
  // The frame size is not zero, as read_fmt refuses zero channels or width. In stereo 16-bit sound
  // a frame is 4 bytes, so a declared 1003 becomes 1000; the min below then cuts that to the bytes
  // present, which may split a frame.
  const std::size_t wanted = info.declared_data_size / frame * frame;
  std::span<const std::uint8_t> frames(file.data() + info.data_offset,
                                       std::min(wanted, info.data_size));

  WavBytes out;
  if (info.sample_width == 2) {
    out.resize(frames.size() / 2 * 2);  // a trailing odd byte is dropped
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
      const auto s = static_cast<std::int16_t>(read_u16(frames, i));
      // The cast drops the fraction toward zero: -1001 at volume 0.5 gives -500.
      const auto scaled =
          std::clamp(static_cast<std::int64_t>(s * vol), std::int64_t{-32768}, std::int64_t{32767});
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
      out[i] = static_cast<std::uint8_t>(v & 0xFF);
      out[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  } else if (info.sample_width == 1) {
    out.resize(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // 8-bit samples are unsigned with silence at 128, so the distance from 128 is what gets
      // scaled: 200 at volume 0.5 gives 128 + 72 * 0.5 = 164.
      const double s = 128 + (frames[i] - 128) * vol;
      out[i] = static_cast<std::uint8_t>(
          std::clamp(static_cast<std::int64_t>(s), std::int64_t{0}, std::int64_t{255}));
    }
  } else {
    // Wider samples are not scaled: such files play at full volume.
    out.assign(frames.begin(), frames.end());
  }
  // The header is written anew, so other chunks and an extensible header are left behind, and the
  // bit depth becomes the full width: a 12-bit file is declared as 16-bit.
  return make_wav_image(info.channels, info.sample_width, info.sample_rate, out);
}

}  // namespace tavlin
