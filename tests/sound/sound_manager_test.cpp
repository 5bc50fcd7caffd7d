// SoundManager against a recording player: which image each configuration plays, when
// nothing plays, that failures only reach the log, that the caller never waits and that
// no play thread outlives the manager.
#include "sound/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "sound/wav.h"
#include "support/fake_sound_player.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

using Images = std::vector<std::vector<std::uint8_t>>;

// The configuration as the profile manager hands it out: a snapshot swapped whole.
class ConfigHolder {
 public:
  // Builds a new object and swaps the pointer under the lock, so a play thread that already holds
  // a snapshot keeps reading its old, unchanged values.
  void set(const AppConfig& config) {
    std::lock_guard lock(mutex_);
    config_ = std::make_shared<const AppConfig>(config);
  }
  std::shared_ptr<const AppConfig> get() const {
    std::lock_guard lock(mutex_);
    return config_;
  }

 private:
  mutable std::mutex mutex_;
  // Starts with a default configuration rather than null, so get() can be dereferenced before any
  // set().
  std::shared_ptr<const AppConfig> config_ = std::make_shared<const AppConfig>();
};

class SoundManagerTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture log;
  ConfigHolder config;
  std::shared_ptr<test::FakeSoundPlayer> player = std::make_shared<test::FakeSoundPlayer>();

  std::unique_ptr<SoundManager> manager() {
    // The lambda looks the configuration up at call time, so a later config.set() reaches a
    // manager that already exists. It captures the fixture, which must therefore outlive the
    // manager.
    return std::make_unique<SoundManager>([this] { return config.get(); }, player);
  }

  // Runs `action` on a fresh manager and waits for its threads by destroying it.
  template <typename Action>
  Images played(Action action) {
    {
      // The inner scope ends the manager, and with it the play threads, before the images are
      // read. Reading them inside the scope could miss a sound that had not reached the player
      // yet.
      auto m = manager();
      action(*m);
    }
    return player->images();
  }

  std::filesystem::path wav16(const std::string& name) {
    // The length 8 is given because the text holds zero bytes; without it the string would stop
    // after the first byte.
    const std::string samples("\x10\x00\xF0\xFF\x03\x00\xFD\xFF", 8);  // 16, -16, 3, -3
    const WavBytes image = make_wav_image(
        1, 2, 16000, std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), 8));
    test::write_file(dir / name, std::string(image.begin(), image.end()));
    return dir / name;
  }
};

TEST_F(SoundManagerTest, APlayBuildsTheImageFromTheConfiguration) {
  const auto wav = wav16("sound.wav");
  // At half volume the four samples become 8, -8, 1 and -1, as fractions are cut toward zero.
  const WavBytes halved = _scale_wav_file(wav, 0.5);
  struct Case {
    const char* what;
    // A plain function pointer takes captureless lambdas only, which is why the WAV path comes in
    // as an argument.
    void (*edit)(AppConfig&, const std::string& wav);
    WavBytes expected;
  };
  const Case cases[] = {
      {"defaults", [](AppConfig&, const std::string&) {}, _generate_beep_wav(800, 120, 1.0)},
      {"low pitch raised", [](AppConfig& c, const std::string&) { c.sound_frequency = 10; },
       _generate_beep_wav(37, 120, 1.0)},
      {"high pitch cut", [](AppConfig& c, const std::string&) { c.sound_frequency = 40000; },
       _generate_beep_wav(32767, 120, 1.0)},
      {"no length", [](AppConfig& c, const std::string&) { c.sound_duration_ms = 0; },
       _generate_beep_wav(800, 1, 1.0)},
      {"negative length", [](AppConfig& c, const std::string&) { c.sound_duration_ms = -40; },
       _generate_beep_wav(800, 1, 1.0)},
      {"huge length",
       [](AppConfig& c, const std::string&) { c.sound_duration_ms = 1'000'000'000'000; },
       _generate_beep_wav(800, MAX_BEEP_DURATION_MS, 1.0)},
      {"volume above one", [](AppConfig& c, const std::string&) { c.sound_volume = 4.0; },
       _generate_beep_wav(800, 120, 1.0)},
      {"volume not a number",
       [](AppConfig& c, const std::string&) {
         c.sound_volume = std::numeric_limits<double>::quiet_NaN();
       },
       _generate_beep_wav(800, 120, 1.0)},
      {"wav without a path",
       [](AppConfig& c, const std::string&) {
         // With no path there is no file to play, so the beep takes over, still at the configured
         // volume of 0.5.
         c.sound_mode = "wav";
         c.sound_volume = 0.5;
       },
       _generate_beep_wav(800, 120, 0.5)},
      {"other mode with a path",
       [](AppConfig& c, const std::string& p) {
         // The mode is compared with its case: "WAV" is not "wav", so the beep plays although a
         // path is set.
         c.sound_mode = "WAV";
         c.sound_wav_path = p;
       },
       _generate_beep_wav(800, 120, 1.0)},
      {"wav at half volume",
       [](AppConfig& c, const std::string& p) {
         c.sound_mode = "wav";
         c.sound_wav_path = p;
         c.sound_volume = 0.5;
       },
       halved},
      {"wav at full volume",
       [](AppConfig& c, const std::string& p) {
         c.sound_mode = "wav";
         c.sound_wav_path = p;
       },
       _scale_wav_file(wav, 1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppConfig edited;
    c.edit(edited, wav.string());
    config.set(edited);
    // A fresh player per case keeps the sounds of earlier cases out of the comparison. It has to
    // be replaced before played() runs, because the manager is given the pointer when it is built.
    player = std::make_shared<test::FakeSoundPlayer>();
    EXPECT_EQ(played([](SoundManager& m) { m.play(); }), Images{c.expected});
  }
  // One millisecond at 44100 Hz is 44.1 samples, cut to 44 of two bytes each, behind a 44-byte
  // header.
  EXPECT_EQ(_generate_beep_wav(800, 1, 1.0).size(), 44u + 2 * 44);
  EXPECT_EQ(halved.size(), 52u);
  // Values pulled back into range and the fallback to the beep are normal paths: none of the cases
  // above may leave a line in the log.
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(SoundManagerTest, SilenceAndAMissingPlayerPlayNothingAndLogNothing) {
  // 0.001 is still silence, not just zero, and a negative volume is clamped to zero first.
  for (double volume : {0.0, 0.001, -1.0}) {
    AppConfig c;
    c.sound_volume = volume;
    config.set(c);
    EXPECT_EQ(played([](SoundManager& m) { m.play(); }), Images{}) << volume;
    EXPECT_EQ(played([](SoundManager& m) {
                m.test_beep(800, 200, 0.0005);
                // Nothing here creates x.wav, so opening it would log a warning and break the
                // check at the end. Silence has to be decided before the file is touched.
                m.test_wav("x.wav", 0.0);
              }),
              Images{});
  }
  // The loop leaves a volume of -1.0, which is silent by itself. Going back to the defaults makes
  // the missing player the one reason for silence.
  config.set(AppConfig{});
  player->is_available = false;
  EXPECT_EQ(played([&](SoundManager& m) {
              m.play();
              m.test_beep();
              m.test_wav(wav16("a.wav").string());
            }),
            Images{});
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(SoundManagerTest, TurnedOffSoundSilencesOnlyPlay) {
  AppConfig c;
  c.sound_enabled = false;
  c.sound_volume = 0.5;
  config.set(c);
  const auto wav = wav16("a.wav");
  EXPECT_EQ(played([](SoundManager& m) { m.play(); }), Images{});
  // The tests take the configured volume unless they are given one.
  const Images images = played([&](SoundManager& m) {
    m.test_beep();
    // All three values are out of range: 10 Hz is raised to 37, -3 ms to 1 ms, and 2.0 is cut to
    // 1.0.
    m.test_beep(10, -3, 2.0);
    m.test_wav(wav.string());
    // Not-a-number counts as a given volume, so it becomes 1.0 instead of falling back to the
    // configured 0.5.
    m.test_wav(wav.string(), std::numeric_limits<double>::quiet_NaN());
    // An empty path plays nothing, which is why five calls give four images.
    m.test_wav("");
  });
  const Images expected = {_generate_beep_wav(800, 200, 0.5), _generate_beep_wav(37, 1, 1.0),
                           _scale_wav_file(wav, 0.5), _scale_wav_file(wav, 1.0)};
  // The sounds run on their own threads and may arrive in any order. The four expected images
  // differ from one another, so an equal count plus finding each one proves the same set.
  ASSERT_EQ(images.size(), expected.size());
  for (const auto& image : expected) {
    EXPECT_NE(std::find(images.begin(), images.end(), image), images.end());
  }
  EXPECT_EQ(_generate_beep_wav(800, 200, 0.5).size(), 44u + 2 * 8820);
}

TEST_F(SoundManagerTest, FailuresGoToTheLogOnly) {
  AppConfig c;
  c.sound_mode = "wav";
  c.sound_wav_path = (dir / "gone.wav").string();
  c.sound_volume = 0.5;
  config.set(c);
  test::write_file(dir / "text.wav", "no soy un WAV");
  played([&](SoundManager& m) {
    m.play();
    // The volume must be below full here: at 1.0 the bytes would be handed on unparsed and the
    // missing RIFF mark would go unnoticed.
    m.test_wav((dir / "text.wav").string(), 0.5);
  });
  EXPECT_EQ(log.count("[WARNING] tavlin.sound: Error sonido: no such file"), 1u);
  EXPECT_EQ(log.count("[WARNING] tavlin.sound: Error test_wav: file does not start with RIFF"), 1u);

  player->failure = "el servidor rechazó el sonido";
  config.set(AppConfig{});
  played([](SoundManager& m) {
    m.play();
    m.test_beep();
  });
  EXPECT_EQ(log.count("[WARNING] tavlin.sound: Error sonido: el servidor rechazó el sonido"), 1u);
  EXPECT_EQ(log.count("[WARNING] tavlin.sound: Error test_beep: el servidor rechazó el sonido"),
            1u);
  // Two warnings from the files and two from the player; a failure logged twice or an extra line
  // would show here.
  EXPECT_EQ(log.lines().size(), 4u);
}

TEST_F(SoundManagerTest, EachPlayReadsTheLiveConfiguration) {
  // The real profile manager: a change through update() is heard at the next play.
  test::EnvGuard appdata("APPDATA", dir.path().string());
  ProfileManager profiles(dir / "config.json", std::make_shared<SecureStore>(),
                          std::make_shared<test::VirtualClock>());
  SoundManager m([&] { return profiles.config(); }, player);
  m.play();
  // play() returns before its image reaches the player. Waiting for the first image keeps the
  // second from overtaking it, so the order can be compared below.
  ASSERT_TRUE(player->wait_images(1));
  profiles.update([](AppConfig& c) {
    c.sound_frequency = 1200;
    c.sound_volume = 0.25;
  });
  m.play();
  ASSERT_TRUE(player->wait_images(2));
  EXPECT_EQ(player->images(),
            (Images{_generate_beep_wav(800, 120, 1.0), _generate_beep_wav(1200, 120, 0.25)}));
}

TEST_F(SoundManagerTest, CallersNeverWaitAndNoThreadOutlivesTheManager) {
  player->hold_until_stopped = true;
  auto m = manager();
  // Every call returns while the earlier sounds are still playing.
  m->play();
  m->test_beep(440, 100);
  m->test_wav(wav16("a.wav").string(), 0.5);
  // Three sounds at once can be reached only if no call waited for the one before, since the
  // player holds each sound until it is stopped.
  ASSERT_TRUE(player->wait_playing(3));
  // The manager stops what plays and joins its threads before it is gone.
  m.reset();
  EXPECT_EQ(player->playing(), 0);
  EXPECT_EQ(player->images().size(), 3u);
}

}  // namespace
}  // namespace tavlin
