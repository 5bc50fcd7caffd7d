// The WAV images: the beep matches a reference built with python3's wave module byte for
// byte, real readers (python3's wave, sox) accept what is written, scaling is checked
// sample by sample, and damaged files are refused without a crash.
#include "sound/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

std::string as_text(const WavBytes& b) {
  return std::string(b.begin(), b.end());
}
WavBytes as_bytes(const std::string& s) {
  return WavBytes(s.begin(), s.end());
}

// Low byte first, as RIFF stores its numbers: 16000 is 0x3E80 and gives the bytes 80 3E.
std::string le16(std::uint16_t v) {
  return {char(v & 0xFF), char(v >> 8)};
}
std::string le32(std::uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// The size field counts the body without its padding. "abc" is written with size 3 but takes four
// bytes, so a reader that steps by the bare size lands one byte early. The id must be four
// characters long.
std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (pad && body.size() % 2 == 1) c += '\0';
  return c;
}
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits) {
  // Bytes per frame, with the bits rounded up to whole bytes: two channels of 24 bits give 6. Zero
  // channels or zero bits give 0, which the refusal cases use on purpose.
  const auto align = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}
std::string extensible_body(std::uint16_t subformat, std::uint16_t channels, std::uint16_t bits) {
  // The 16 common bytes are followed by a size field and the 22 bytes it announces, 40 in all. The
  // real format sits in the first two bytes of the sub-format, so a reader has to look past the
  // outer tag. The text after it needs its explicit length of 14 because it contains zero bytes.
  return fmt_body(WAVE_FORMAT_EXTENSIBLE, channels, 48000, bits) + le16(22) + le16(bits) + le32(0) +
         le16(subformat) +
         std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}
std::string riff(const std::string& chunks) {
  // The RIFF size leaves out the first eight bytes but includes the "WAVE" mark, so an empty file
  // still states 4.
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}
std::string s16(std::initializer_list<int> samples) {
  std::string out;
  // Going through the signed type and then the unsigned one keeps the two's complement bits: -1000
  // becomes 0xFC18 and is written as 18 FC.
  for (int s : samples) out += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
  return out;
}

std::string python(const std::string& script, const std::string& args = "") {
  // The script is quoted here but the arguments are pasted as they are, so callers must quote
  // paths themselves. A failing script is reported without stopping the test, and whatever it
  // printed is still returned.
  auto r = test::run_command("python3 -c " + test::shell_quote(script) + " " + args);
  EXPECT_EQ(r.exit_code, 0) << script;
  return r.output;
}

// What python3's wave module reads: "channels width rate frames".
std::string wave_params(const std::filesystem::path& file) {
  return python(
      "import sys, wave\n"
      "w = wave.open(sys.argv[1])\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
      test::shell_quote(file.string()));
}

// What sox reads: "channels rate bits samples" (samples per channel).
std::string sox_params(const std::filesystem::path& file) {
  const std::string f = test::shell_quote(file.string());
  // One sox call per value, since each option prints a single line. The && chain stops at the
  // first failure, so a refused file shows in the exit code.
  auto r = test::run_command("sox --i -c " + f + " && sox --i -r " + f + " && sox --i -b " + f +
                             " && sox --i -s " + f);
  EXPECT_EQ(r.exit_code, 0);
  std::istringstream lines(r.output);
  std::string out, line;
  while (std::getline(lines, line)) out += (out.empty() ? "" : " ") + line;
  return out;
}

// The samples as python3's wave module decodes them, one integer each.
std::vector<long> wave_samples(const std::filesystem::path& file) {
  // Two-byte samples come back signed, but one-byte samples are unsigned, from 0 to 255 with
  // silence at 128. Expected values in the 8-bit test are written on that scale. Other widths
  // would come out as single bytes, not samples.
  std::istringstream in(
      python("import sys, wave, array\n"
             "w = wave.open(sys.argv[1])\n"
             "data = w.readframes(w.getnframes())\n"
             "vals = array.array('h', data) if w.getsampwidth() == 2 else list(data)\n"
             "print(' '.join(str(v) for v in vals))",
             test::shell_quote(file.string())));
  std::vector<long> out;
  for (long v; in >> v;) out.push_back(v);
  return out;
}

std::vector<std::int16_t> beep_samples(const WavBytes& image) {
  // Expects an image with the full 44-byte header; a shorter one would make the unsigned
  // subtraction wrap to a huge size. The bytes are copied as they lie, so the values are right on
  // a little-endian machine.
  std::vector<std::int16_t> out((image.size() - 44) / 2);
  std::memcpy(out.data(), image.data() + 44, out.size() * 2);
  return out;
}

class WavTest : public ::testing::Test {
 protected:
  test::TempDir dir;

  std::filesystem::path write(const std::string& name, const std::string& content) {
    test::write_file(dir / name, content);
    return dir / name;
  }
};

// ---- the beep ------------------------------------------------------------------------

TEST_F(WavTest, BeepMatchesTheReferenceWriterByteForByte) {
  struct Case {
    std::int64_t frequency, duration_ms;
    double volume;
    int rate;
  };
  // The rows cover a length of 0 ms, which still gives one sample, a volume of 0.0, which gives
  // zeros for the 154 samples of 7 ms at 22050 Hz, and rates other than the default.
  const Case cases[] = {{800, 120, 1.0, 44100},   {800, 200, 1.0, 44100},   {37, 1, 0.3, 44100},
                        {32767, 50, 0.77, 44100}, {1000, 333, 0.5, 8000},   {440, 0, 1.0, 44100},
                        {523, 7, 0.0, 22050},     {12345, 90, 0.999, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz " << c.duration_ms << " ms vol "
                                    << c.volume << " rate " << c.rate);
    const auto reference = dir / "reference.wav";
    // The reference cuts twice: first the amplitude, so 0.77 gives 25230 rather than 25230.59, and
    // then each product with the sine. It also divides i by the rate before multiplying. The beep
    // has to follow the same steps, because another order can move a sample by one and break the
    // byte comparison.
    python(
        "import math, struct, sys, wave\n"
        "f, d, v, sr = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])\n"
        "vol = max(0.0, min(1.0, v))\n"
        "n = max(1, int(sr * (d / 1000.0)))\n"
        "a = int(32767 * vol)\n"
        "data = b''.join(struct.pack('<h', int(a * math.sin(2 * math.pi * f * (i / sr))))"
        " for i in range(n))\n"
        "w = wave.open(sys.argv[5], 'wb')\n"
        "w.setnchannels(1); w.setsampwidth(2); w.setframerate(sr)\n"
        "w.writeframes(data); w.close()",
        std::to_string(c.frequency) + " " + std::to_string(c.duration_ms) + " " +
            std::to_string(c.volume) + " " + std::to_string(c.rate) + " " +
            test::shell_quote(reference.string()));
    EXPECT_EQ(as_text(_generate_beep_wav(c.frequency, c.duration_ms, c.volume, c.rate)),
              test::read_file(reference));
  }
}

TEST_F(WavTest, DefaultBeepIsReadByPythonAndSox) {
  const WavBytes image = _generate_beep_wav(800, 120, 1.0);
  // 120 ms at 44100 Hz are 5292 samples, and 44 + 2 * 5292 = 10628.
  ASSERT_EQ(image.size(), 10628u);
  const auto samples = beep_samples(image);
  EXPECT_EQ(samples.size(), 5292u);
  EXPECT_EQ(samples[0], 0);
  // No envelope: the very first period already reaches the full amplitude of 32767.
  int peak = 0;
  // One period of 800 Hz lasts 44100 / 800 = 55.125 samples, so 56 samples cover it whole. No
  // sample needs to fall exactly on the crest, hence a limit slightly below 32767.
  for (std::size_t i = 0; i < 56; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
  EXPECT_GE(peak, 32700);

  const auto file = write("beep.wav", as_text(image));
  EXPECT_EQ(wave_params(file), "1 2 44100 5292\n");
  EXPECT_EQ(sox_params(file), "1 44100 16 5292");
  const auto long_file = write("beep200.wav", as_text(_generate_beep_wav(800, 200, 1.0)));
  EXPECT_EQ(wave_params(long_file), "1 2 44100 8820\n");
  EXPECT_EQ(sox_params(long_file), "1 44100 16 8820");
}

TEST_F(WavTest, BeepLengthIsAtLeastOneSampleAndAtMostTheBound) {
  constexpr std::size_t bound = MAX_BEEP_DURATION_MS * 44100 / 1000;
  const std::pair<std::int64_t, std::size_t> cases[] = {
      {1, 44},
      {0, 1},
      {-500, 1},
      {std::numeric_limits<std::int64_t>::min(), 1},
      {MAX_BEEP_DURATION_MS, bound},
      {MAX_BEEP_DURATION_MS + 1, bound},
      {1'000'000'000'000, bound},
      {std::numeric_limits<std::int64_t>::max(), bound}};
  // 1 ms is 44.1 samples and is cut to 44, while zero and negative lengths are raised to one
  // sample. For the largest 64-bit length, an integer product with the rate would overflow, so the
  // bound has to apply before such a product.
  for (const auto& [duration_ms, samples] : cases) {
    SCOPED_TRACE(duration_ms);
    EXPECT_EQ(_generate_beep_wav(800, duration_ms, 1.0).size(), 44 + 2 * samples);
  }
}

TEST_F(WavTest, BeepRefusesAnUnusableSampleRate) {
  // Covers zero, a negative rate and the first value above the limit. These are refused with an
  // exception, unlike odd lengths and volumes, which are pulled into range.
  for (int rate : {0, -44100, MAX_SAMPLE_RATE + 1, std::numeric_limits<int>::max()}) {
    EXPECT_THROW(_generate_beep_wav(800, 120, 1.0, rate), std::invalid_argument) << rate;
  }
}

// ---- the volume ----------------------------------------------------------------------

TEST(ClampVolume, NumbersTextsAndRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The infinities are clamped like other numbers, to 1.0 and 0.0. Not-a-number has no side to be
  // clamped to and becomes full volume.
  const std::pair<double, double> numbers[] = {{0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}, {-0.2, 0.0},
                                               {7.0, 1.0}, {nan, 1.0}, {inf, 1.0}, {-inf, 0.0}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(_clamp_volume(in), out) << in;

  // The whole text must be a number: blanks around it and a leading plus are accepted, but "0.5x"
  // gives 1.0 and not 0.5. "-3" and "12" do parse and are then clamped, so their results come from
  // the range and not from the fallback.
  const std::pair<const char*, double> texts[] = {
      {"0.25", 0.25}, {" 0.25\n", 0.25}, {"+0.5", 0.5}, {"1e-1", 0.1}, {"-3", 0.0},
      {"abc", 1.0},   {"", 1.0},         {"0.5x", 1.0}, {"nan", 1.0},  {"12", 1.0}};
  // The string_view is spelled out because a bare const char* also converts to ordered_json, and
  // this loop is meant for the text overload.
  for (const auto& [in, out] : texts) EXPECT_EQ(_clamp_volume(std::string_view(in)), out) << in;

  // Numbers and booleans count by value, so false is silence, and a text goes by the text rules.
  // Null and arrays tell no volume and give 1.0.
  const std::pair<ordered_json, double> records[] = {
      {ordered_json(0.3), 0.3},   {ordered_json(2), 1.0},         {ordered_json(true), 1.0},
      {ordered_json(false), 0.0}, {ordered_json(nullptr), 1.0},   {ordered_json("letras"), 1.0},
      {ordered_json("0.2"), 0.2}, {ordered_json::array({1}), 1.0}};
  for (const auto& [in, out] : records) EXPECT_EQ(_clamp_volume(in), out) << in.dump();
}

// ---- scaling -------------------------------------------------------------------------

TEST_F(WavTest, SixteenBitSamplesAreScaledTowardZero) {
  // Written by python3's wave module, so the input does not depend on our writer.
  const auto in = dir / "in16.wav";
  python(
      "import array, sys, wave\n"
      "w = wave.open(sys.argv[1], 'wb')\n"
      "w.setnchannels(2); w.setsampwidth(2); w.setframerate(22050)\n"
      "w.writeframes(array.array('h', [-32768, -32767, -3, -1, 0, 1, 3, 32767]).tobytes())\n"
      "w.close()",
      test::shell_quote(in.string()));
  const auto out = write("out16.wav", as_text(_scale_wav_file(in, 0.5)));
  // Eight values in two channels make four frames.
  EXPECT_EQ(wave_params(out), "2 2 22050 4\n");
  EXPECT_EQ(sox_params(out), "2 22050 16 4");
  // -32767 halves to -16383.5 and becomes -16383, and -3 becomes -1. Rounding down would give
  // -16384 and -2, so the negative values are what tell the two rules apart.
  EXPECT_EQ(wave_samples(out), (std::vector<long>{-16384, -16383, -1, 0, 0, 0, 1, 16383}));
  // At a quarter, 3 gives 0.75 and is cut to 0, while 32767 gives 8191.75 and is cut to 8191.
  EXPECT_EQ(wave_samples(write("q16.wav", as_text(_scale_wav_file(in, 0.25)))),
            (std::vector<long>{-8192, -8191, 0, 0, 0, 0, 0, 8191}));
}

TEST_F(WavTest, EightBitSamplesAreScaledAroundTheCentre) {
  const auto in = dir / "in8.wav";
  python(
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'wb')\n"
      "w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000)\n"
      "w.writeframes(bytes([0, 1, 64, 127, 128, 129, 200, 255, 7]))\n"
      "w.close()",
      test::shell_quote(in.string()));
  const auto out = write("out8.wav", as_text(_scale_wav_file(in, 0.5)));
  EXPECT_EQ(wave_params(out), "1 1 8000 9\n");
  EXPECT_EQ(sox_params(out), "1 8000 8 9");
  // Here the fraction is cut after the centre is added back: 1 gives 128 - 63.5 = 64.5 and so 64,
  // and 127 gives 127.5 and so 127. Cutting the distance from the centre first would give 65 and
  // 128.
  EXPECT_EQ(wave_samples(out), (std::vector<long>{64, 64, 96, 127, 128, 128, 164, 191, 67}));
  // Silence in 8 bits is 128, not 0; scaling the raw bytes would produce zeros, the lowest level.
  EXPECT_EQ(wave_samples(write("zero8.wav", as_text(_scale_wav_file(in, 0.0)))),
            (std::vector<long>(9, 128)));
}

TEST_F(WavTest, WiderSamplesAreCopiedUnchanged) {
  for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
    SCOPED_TRACE(bits);
    const std::string frames = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
    // The LIST body has seven bytes, so the data chunk is found only when its padding byte is
    // skipped.
    const auto in = write("wide.wav", riff(chunk("fmt ", fmt_body(1, 1, 48000, bits)) +
                                           chunk("LIST", "INFOxyz") + chunk("data", frames)));
    const auto out = write("wide_out.wav", as_text(_scale_wav_file(in, 0.5)));
    // The same 12 bytes are four samples at 24 bits and three at 32.
    const std::string n = std::to_string(12 / (bits / 8));
    EXPECT_EQ(wave_params(out), "1 " + std::to_string(bits / 8) + " 48000 " + n + "\n");
    // The frames start right behind a 44-byte header and end the file: the LIST chunk is not
    // carried over, and the volume of 0.5 leaves these widths alone.
    EXPECT_EQ(test::read_file(out).substr(44), frames);
  }
}

TEST_F(WavTest, FullVolumeGivesTheFileAsItIs) {
  // Not even parsed: extra chunks, a 24-bit file, a text that is no WAV at all.
  const std::string files[] = {
      riff(chunk("fmt ", fmt_body(1, 2, 44100, 24)) + chunk("LIST", "INFOabc") +
           chunk("data", std::string("\x10\x20\x30\x40\x50\x60", 6)) + chunk("id3 ", "tag")),
      "esto no es un WAV"};
  for (const std::string& content : files) {
    const auto path = write("full.wav", content);
    // 0.999 already counts as full volume, and 3.0 is clamped to it.
    for (double volume : {0.999, 1.0, 3.0}) {
      EXPECT_EQ(as_text(_scale_wav_file(path, volume)), content) << volume;
    }
  }
}

TEST_F(WavTest, ChunksAreWalkedByTheirPaddedSizes) {
  // An odd-sized chunk before the data, a data chunk that claims more than the file has
  // (and ends inside a sample), and an extensible PCM header.
  const std::string cases[] = {riff(chunk("fmt ", fmt_body(1, 1, 44100, 16)) +
                                    chunk("junk", "abc") + chunk("data", s16({1000, -1000, 7}))),
                               riff(chunk("fmt ", fmt_body(1, 1, 44100, 16)) + "data" + le32(1000) +
                                    s16({1000, -1000, 7}) + "\x55"),
                               riff(chunk("fmt ", extensible_body(WAVE_FORMAT_PCM, 1, 16)) +
                                    chunk("data", s16({1000, -1000, 7})))};
  for (const std::string& content : cases) {
    const WavBytes out = _scale_wav_file(write("chunks.wav", content), 0.5);
    // Six bytes in all three cases. In the second, the header claims 1000 bytes but seven follow;
    // the lone 0x55 is half a sample and is dropped.
    ASSERT_EQ(out.size(), 44u + 6);
    // 7 halves to 3.5 and is cut to 3.
    EXPECT_EQ(as_text(WavBytes(out.begin() + 44, out.end())), s16({500, -500, 3}));
  }
}

TEST_F(WavTest, DamagedAndUnsupportedFilesAreRefused) {
  const std::string pcm = fmt_body(1, 1, 8000, 16);
  // Each file is paired with a word its message must contain, so a file refused for the wrong
  // reason fails too. The float format is refused both as a direct tag and as an extensible
  // sub-format. In the last row the fmt size runs far past the end: 20 + 0xFFFFFFF0 is 4294967300,
  // which in 32 bits would wrap to 4 and lead back into the file.
  const std::pair<std::string, std::string> cases[] = {
      {"", "RIFF"},
      {"RIFF", "RIFF"},
      {"RIFX" + le32(4) + "WAVE", "RIFF"},
      {"RIFF" + le32(4) + "AVI ", "WAVE"},
      {riff(""), "missing"},
      {riff(chunk("fmt ", pcm)), "missing"},
      {riff(chunk("data", s16({1, 2}))), "before fmt"},
      {riff(chunk("fmt ", pcm.substr(0, 12)) + chunk("data", "ab")), "short"},
      {riff(chunk("fmt ", fmt_body(1, 0, 8000, 16)) + chunk("data", "ab")), "channels"},
      {riff(chunk("fmt ", fmt_body(1, 1, 8000, 0)) + chunk("data", "ab")), "width"},
      {riff(chunk("fmt ", fmt_body(1, 1, 0, 16)) + chunk("data", "ab")), "rate"},
      {riff(chunk("fmt ", fmt_body(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32)) + chunk("data", "abcd")),
       "unknown format: 3"},
      {riff(chunk("fmt ", extensible_body(WAVE_FORMAT_IEEE_FLOAT, 1, 32)) + chunk("data", "abcd")),
       "unknown format: 3"},
      {riff(chunk("fmt ", fmt_body(WAVE_FORMAT_EXTENSIBLE, 1, 8000, 16)) + chunk("data", "ab")),
       "short"},
      {riff("fmt " + le32(0xFFFFFFF0u) + pcm), "missing"},
  };
  for (const auto& [content, why] : cases) {
    const auto path = write("bad.wav", content);
    try {
      _scale_wav_file(path, 0.5);
      // Reached only if nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "accepted: " << why;
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(_scale_wav_file(dir / "missing.wav", 0.5), WavError);
  // A folder in place of a file must give the same error type as a missing one.
  EXPECT_THROW(_scale_wav_file(dir.path(), 0.5), WavError);
  // Full volume skips the parsing but still has to read the file, so a missing one is an error
  // there too.
  EXPECT_THROW(_scale_wav_file(dir / "missing.wav", 1.0), WavError);
}

TEST_F(WavTest, AFileAboveTheSizeLimitIsNotRead) {
  const auto path = write("huge.wav", riff(chunk("fmt ", fmt_body(1, 1, 8000, 16))));
  // One byte above the limit. The file also lacks a data chunk, so the message "too large" shows
  // that the size is checked before the content is parsed.
  std::filesystem::resize_file(path, MAX_WAV_FILE_BYTES + 1);  // sparse: nothing is written
  // At 1.0 the file would be returned unparsed, so the limit has to hold on that path as well.
  for (double volume : {0.5, 1.0}) {
    try {
      _scale_wav_file(path, volume);
      ADD_FAILURE() << "a file above the limit was read";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
    }
  }
}

TEST(ParseWav, EveryTruncationAndCorruptionIsRefusedOrReadInBounds) {
  const std::string good = riff(chunk("fmt ", fmt_body(1, 2, 44100, 16)) + chunk("LIST", "INFOa") +
                                chunk("data", s16({1, -2, 3, -4, 5, -6})));
  // Two outcomes are accepted: a WavError, or a data range that ends inside the image. Any other
  // exception leaves the lambda and fails the test.
  auto check = [](const WavBytes& image) {
    try {
      const WavInfo info = parse_wav(image);
      EXPECT_LE(info.data_offset + info.data_size, image.size());
    } catch (const WavError&) {
    }
  };
  // The loop includes n == good.size(), so the undamaged image is checked too.
  for (std::size_t n = 0; n <= good.size(); ++n) check(as_bytes(good.substr(0, n)));
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    WavBytes image = as_bytes(good);
    for (int flips = 0; flips < 3; ++flips) {
      // The position may repeat and the new value may equal the old one, so a round changes at
      // most three bytes.
      image[random() % image.size()] = static_cast<std::uint8_t>(random());
    }
    check(image);
  }
}

}  // namespace
}  // namespace tavlin
