// Real playback: each test starts its own PulseAudio server with a null sink in a private
// runtime folder, records the sink's monitor with parec while the Linux player plays, and
// measures the recording with sox.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/linux/pulse_sound_player.h"
#include "sound/sound_manager.h"
#include "sound/wav.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"

// libpulse is not built for ThreadSanitizer and synchronises its client threads with its
// own atomics, which the sanitizer cannot see; what it does inside is not ours to judge.
extern "C" const char* __tsan_default_suppressions() {
  // The ThreadSanitizer runtime looks this function up by name, hence the C linkage; in a build
  // without the sanitizer nothing calls it.
  return "called_from_lib:libpulsecommon\n"
         "called_from_lib:libpulse.so\n"
         "called_from_lib:libpulse-simple.so\n";
}

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::eventually;

// A stretch of the recording, in bytes of mono 16-bit samples at 44100 Hz.
struct Segment {
  std::filesystem::path raw;
  // Both offsets are even, so they fall on sample boundaries; `to` is exclusive.
  std::uintmax_t from = 0, to = 0;
};

// What sox measures in a stretch of the recording once the silence around the sound is
// cut away.
struct Measure {
  double seconds = 0, peak = 0, frequency = 0;
};

// Cuts the segment out by sample count, trims the quiet start, reverses, trims the other end the
// same way and reverses back. Bytes 8820 to 97020 become "trim 4410s 44100s", one second of sound.
// `tail` holds further sox effects that run after this trimming, so their times count from the
// start of the sound itself. The stat effect reports on stderr, which is why the output is merged.
std::optional<Measure> measure(const Segment& segment, const std::string& tail = "") {
  const auto r = test::run_command(
      "sox -t raw -r 44100 -e signed -b 16 -c 1 " + test::shell_quote(segment.raw.string()) +
      " -n trim " + std::to_string(segment.from / 2) + "s " +
      std::to_string((segment.to - segment.from) / 2) + "s" +
      " silence 1 0.005 2% reverse silence 1 0.005 2% reverse " + tail + " stat 2>&1");
  // Finds the label, then the first colon after it; strtod skips the padding before the number.
  // The labels must match sox's output exactly, including the three spaces in "Rough   frequency".
  auto field = [&](const std::string& key) -> std::optional<double> {
    const auto at = r.output.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(r.output.c_str() + r.output.find(':', at) + 1, nullptr);
  };
  const auto seconds = field("Length (seconds)");
  const auto peak = field("Maximum amplitude");
  const auto frequency = field("Rough   frequency");
  if (r.exit_code != 0 || !seconds || !peak || !frequency) {
    // ADD_FAILURE does not leave the function, so callers must still check the result before
    // reading it.
    ADD_FAILURE() << "sox could not measure the recording:\n" << r.output;
    return std::nullopt;
  }
  return Measure{*seconds, *peak, *frequency};
}

class PulsePlaybackTest : public ::testing::Test {
 protected:
  // Members are destroyed from the bottom up, so the folder outlives the processes that write into
  // it and the guards that name paths in it.
  test::TempDir dir;
  std::optional<test::EnvGuard> server_address, client_config;
  std::unique_ptr<Child> server;
  std::unique_ptr<Child> recorder;

  void SetUp() override {
    if (test::run_command("command -v pulseaudio").exit_code != 0) {
      // Skipping returns from SetUp and leaves out the test body, but TearDown still runs, with
      // `server` null.
      GTEST_SKIP() << "pulseaudio is not installed: no sound server to play into";
    }
    const auto runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(dir / "home");
    ::chmod(runtime.c_str(), 0700);
    // No client may start a server of its own, and none may reach the desktop's.
    test::write_file(dir / "client.conf", "autospawn = no\n");
    const std::string socket = (runtime / "native").string();
    // -n leaves out the default startup script, so just the two modules named here are loaded. The
    // negative idle time keeps the server up while no client is connected, and the sink runs at
    // the recorder's rate.
    server = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--disable-shm=yes", "--system=no", "-L",
                                 "module-null-sink sink_name=tavlin_test rate=44100", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        test::SpawnOptions()
            .with_env({"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                       "PULSE_RUNTIME_PATH=" + runtime.string(),
                       "PULSE_STATE_PATH=" + (dir / "state").string(),
                       "XDG_CONFIG_HOME=" + (dir / "config").string()})
            .output_to(dir / "server.log"));
    ASSERT_TRUE(server->started());
    // Set in the test process itself, because the player under test runs inside it; pactl and
    // parec have to find the same server.
    server_address.emplace("PULSE_SERVER", "unix:" + socket);
    client_config.emplace("PULSE_CLIENTCONFIG", (dir / "client.conf").string());
    // A started process does not yet accept connections, so the test waits until a real client
    // gets an answer.
    ASSERT_TRUE(eventually([] {
      return test::run_command("pactl info >/dev/null 2>&1").exit_code == 0;
    })) << test::read_file(dir / "server.log");
  }

  void TearDown() override {
    // The recorder is a client of the server and is stopped before it.
    recorder.reset();
    if (server) server->stop();
  }

  // Records the sink while `action` runs, until a further 0.4 s has reached the file.
  // One recorder serves the whole test: the monitor takes a while to deliver at first.
  Segment record(const std::function<void()>& action) {
    const auto raw = dir / "recording.raw";
    // A file that does not exist yet counts as empty, and a half-written sample is left out: 8821
    // bytes give 8820.
    auto size = [&] {
      std::error_code ec;
      const auto n = std::filesystem::file_size(raw, ec);
      return ec ? std::uintmax_t{0} : n / 2 * 2;
    };
    if (!recorder) {
      recorder = std::make_unique<Child>(
          std::vector<std::string>{"parec", "-d", "tavlin_test.monitor", "--raw", "--format=s16le",
                                   "--rate=44100", "--channels=1", "--latency-msec=10"},
          test::SpawnOptions().output_to(raw));
      EXPECT_TRUE(recorder->started());
      // 4410 bytes are 0.05 s at 88200 bytes per second. Waiting for them keeps the recorder's
      // startup out of the segment.
      EXPECT_TRUE(eventually([&] { return size() > 4410; })) << "the recorder did not start";
    }
    const auto from = size();
    // Must be set before the action runs, because wait_heard() is called from inside it and
    // searches from this offset.
    recording_from = from;
    action();
    // 2 * 44100 * 4 / 10 = 35280 bytes, or 0.4 s. The end of a sound reaches the file later than
    // play() returns, and the margin lets it arrive.
    const auto after = size() + 2 * 44100 * 4 / 10;
    EXPECT_TRUE(eventually([&] { return size() > after; }));
    return {raw, from, size()};
  }

  // Waits until the recording, since the current record() began, holds a sound, and
  // then for a further 0.2 s of it.
  bool wait_heard() {
    const auto raw = dir / "recording.raw";
    std::uintmax_t heard_at = 0;
    const bool heard = eventually([&] {
      const std::string data = test::read_file(raw);
      for (std::size_t i = recording_from; i + 1 < data.size(); i += 2) {
        // Joins two little-endian bytes and lets the cast restore the sign: 0x60 0xF0 gives
        // 0xF060, which is -4000 and counts as heard. The threshold of 3000 is about 9% of full
        // scale.
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(data[i]) | (static_cast<std::uint8_t>(data[i + 1]) << 8));
        if (std::abs(int{sample}) > 3000) {
          heard_at = i;
          return true;
        }
      }
      return false;
    });
    return heard && eventually([&] {
             // 17640 bytes, which is 0.2 s counted from the first loud sample and not from the
             // moment it was noticed.
             return std::filesystem::file_size(raw) > heard_at + 2 * 44100 * 2 / 10;
           });
  }

  std::uintmax_t recording_from = 0;
};

// Forwards to the real player and tells when a play has returned.
class ObservedPlayer final : public SoundPlayer {
 public:
  bool available() override { return inner.available(); }
  void play(const SoundClip& clip) override {
    // Played without holding the mutex, so wait_finished() can block and time out while a sound is
    // running. A play that throws is not counted.
    inner.play(clip);
    std::lock_guard lock(mutex);
    ++finished;
    changed.notify_all();
  }
  void stop() override { inner.stop(); }
  bool wait_finished(int n) {
    std::unique_lock lock(mutex);
    // The predicate checks the running total, so a play that finished before this call is not
    // missed; after 20 s without enough plays the result is false.
    return changed.wait_for(lock, 20s, [&] { return finished >= n; });
  }

  PulseSoundPlayer inner;
  std::mutex mutex;
  std::condition_variable changed;
  int finished = 0;
};

TEST_F(PulsePlaybackTest, TheConfiguredBeepIsHeardAtItsPitchAndVolume) {
  AppConfig config;
  config.sound_frequency = 1000;
  config.sound_duration_ms = 600;
  config.sound_volume = 0.5;
  auto snapshot = std::make_shared<const AppConfig>(config);
  auto player = std::make_shared<ObservedPlayer>();
  ASSERT_TRUE(player->available());
  SoundManager manager([snapshot] { return snapshot; }, player);

  const auto raw = record([&] {
    manager.play();
    // Waiting inside the action keeps the whole beep ahead of the 0.4 s margin that record() adds.
    // A failed ASSERT leaves just this lambda, and the measuring below still runs.
    ASSERT_TRUE(player->wait_finished(1));
  });
  const auto m = measure(raw);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->frequency, 1000, 30);
  EXPECT_NEAR(m->peak, 0.5, 0.03);
  EXPECT_NEAR(m->seconds, 0.6, 0.05);
}

TEST_F(PulsePlaybackTest, EveryEncodingOfAUserFileIsHeard) {
  const std::pair<const char*, const char*> encodings[] = {{"8-bit", "-b 8 -e unsigned-integer"},
                                                           {"16-bit", "-b 16 -e signed-integer"},
                                                           {"24-bit", "-b 24 -e signed-integer"},
                                                           {"32-bit", "-b 32 -e signed-integer"},
                                                           {"float", "-b 32 -e floating-point"},
                                                           {"a-law", "-e a-law"},
                                                           {"mu-law", "-e u-law"}};
  PulseSoundPlayer player;
  for (const auto& [name, options] : encodings) {
    SCOPED_TRACE(name);
    const auto file = dir / "tone.wav";
    // The files are stereo at 22050 Hz while the recorder takes mono at 44100 Hz, so each pass
    // also goes through resampling and downmixing.
    ASSERT_EQ(test::run_command("sox -n -r 22050 -c 2 " + std::string(options) + " " +
                                test::shell_quote(file.string()) + " synth 0.4 sine 700 vol 0.5")
                  .exit_code,
              0);
    const auto raw =
        record([&] { EXPECT_NO_THROW(player.play(sound_clip(_scale_wav_file(file, 1.0)))); });
    const auto m = measure(raw);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->frequency, 700, 25);
    EXPECT_NEAR(m->peak, 0.5, 0.04);
    EXPECT_NEAR(m->seconds, 0.4, 0.05);
  }
}

TEST_F(PulsePlaybackTest, ANewerSoundReplacesTheOneStillPlaying) {
  PulseSoundPlayer player;
  // Atomic because the playing thread writes it while the test thread reads it before the join.
  std::atomic<bool> long_done{false};
  std::thread long_sound;
  const auto segment = record([&] {
    long_sound = std::thread([&] {
      player.play(sound_clip(_generate_beep_wav(500, 3000, 1.0)));
      long_done = true;
    });
    // Guarantees that at least 0.2 s of the first sound is recorded before the second one replaces
    // it; the 0.15 s frequency check below relies on that.
    EXPECT_TRUE(wait_heard());
    player.play(sound_clip(_generate_beep_wav(1500, 300, 1.0)));
    // The long sound gave way long before the short one ended.
    EXPECT_TRUE(long_done);
    long_sound.join();
  });
  // Destroying a joinable std::thread terminates the program; after the join in the action this
  // does nothing.
  if (long_sound.joinable()) long_sound.join();
  const auto whole = measure(segment);
  ASSERT_TRUE(whole);
  // At least 0.2 s of the long sound plus 0.3 s of the short one make 0.5 s, less some tolerance.
  EXPECT_GT(whole->seconds, 0.45);
  EXPECT_LT(whole->seconds, 1.5);  // the long sound alone lasts 3 s
  const auto first = measure(segment, "trim 0 0.15");
  // Reversing first makes trim keep the last 0.25 s, which lies within the 0.3 s beep; playing
  // backwards does not change the pitch.
  const auto last = measure(segment, "reverse trim 0 0.25");
  ASSERT_TRUE(first && last);
  EXPECT_NEAR(first->frequency, 500, 25);
  EXPECT_NEAR(last->frequency, 1500, 40);
}

TEST_F(PulsePlaybackTest, StopCutsTheSoundShort) {
  PulseSoundPlayer player;
  std::thread sound;
  const auto segment = record([&] {
    sound = std::thread([&] { player.play(sound_clip(_generate_beep_wav(600, 3000, 1.0))); });
    EXPECT_TRUE(wait_heard());
    player.stop();
    // Returns once the interrupted play() has returned on its own thread.
    sound.join();
  });
  if (sound.joinable()) sound.join();
  const auto m = measure(segment);
  ASSERT_TRUE(m);
  // wait_heard() let 0.2 s through before the stop, so a shorter result would mean that recorded
  // sound was lost.
  EXPECT_GT(m->seconds, 0.15);
  EXPECT_LT(m->seconds, 1.5);
  EXPECT_NEAR(m->frequency, 600, 30);
}

// Uses no fixture and needs no pulseaudio program, so it also runs where the tests above are
// skipped.
TEST(PulseSoundPlayer, WithoutAServerEveryPlayIsSilentAndUnlogged) {
  test::TempDir dir;
  test::write_file(dir / "client.conf", "autospawn = no\n");
  test::EnvGuard server("PULSE_SERVER", "unix:" + (dir / "nobody-listens").string());
  test::EnvGuard config("PULSE_CLIENTCONFIG", (dir / "client.conf").string());
  test::LogCapture log;
  auto player = std::make_shared<PulseSoundPlayer>();
  EXPECT_FALSE(player->available());
  {
    // The inner scope destroys the manager before the log is read.
    SoundManager manager([] { return std::make_shared<const AppConfig>(); }, player);
    manager.play();
    manager.test_beep();
    manager.test_wav((dir / "client.conf").string(), 0.5);
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  // Called directly, the player does throw, so the silence checked above is kept by the manager
  // and not by the player.
  EXPECT_THROW(player->play(sound_clip(_generate_beep_wav(800, 120, 1.0))), std::runtime_error);
}

}  // namespace
}  // namespace tavlin
