// DPAPI in the configuration's "dpapi:" form, the wheel setting, the sound player, the
// process launcher and the shell, against Wine's own implementations.
#include <gtest/gtest.h>
#include <sodium.h>
#include <windows.h>
// After windows.h, which they need.
#include <dpapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/windows/dpapi_sealer.h"
#include "platform/windows/shell_desktop_services.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_mouse_settings.h"
#include "platform/windows/win32_process_launcher.h"
#include "platform/windows/win32_sound_player.h"
#include "support/http_handler_swap.h"
#include "test_window.h"

namespace tavlin::win32 {
namespace {

namespace fs = std::filesystem;
using test::eventually;

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                              text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  out.resize(len);
  return out;
}

// What the system itself protects for this account, without the sealer.
std::string system_protect(const std::string& value) {
  DATA_BLOB in{static_cast<DWORD>(value.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
  DATA_BLOB out{};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 1, &out));
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

std::optional<std::string> system_unprotect(const std::string& bytes) {
  DATA_BLOB in{static_cast<DWORD>(bytes.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 1, &out)) return std::nullopt;
  std::string value(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return value;
}

TEST(DpapiSealer, SealsAndOpensOnThisAccount) {
  DpapiSealer sealer;
  EXPECT_EQ(sealer.mark(), "dpapi:");
  for (const std::string& value : std::vector<std::string>{
           "a", "auth_token_0123456789abcdef", "ñandú 😀 cookie", std::string(5000, 'x')}) {
    const auto sealed = sealer.seal(value);
    ASSERT_TRUE(sealed) << value;
    EXPECT_EQ(sealer.open(*sealed), value);
  }
}

TEST(DpapiSealer, WritesTheFormTheSystemOpens) {
  DpapiSealer sealer;
  const auto sealed = sealer.seal("ct0 ñ 😀");
  ASSERT_TRUE(sealed);
  ASSERT_EQ(sealed->rfind("dpapi:", 0), 0u);
  const std::string b64 = sealed->substr(6);
  EXPECT_EQ(
      b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  EXPECT_EQ(b64.size() % 4, 0u);
  EXPECT_EQ(system_unprotect(unbase64(b64)), "ct0 ñ 😀");
  // The protection is randomised: the same value never gives the same text twice.
  EXPECT_NE(sealer.seal("ct0 ñ 😀"), sealed);
}

TEST(DpapiSealer, OpensAValueInTheConfigurationsFormWrittenByTheSystem) {
  DpapiSealer sealer;
  const std::string b64 = base64(system_protect("valor ñ 😀"));
  EXPECT_EQ(sealer.open("dpapi:" + b64), "valor ñ 😀");
  // Characters outside the alphabet are skipped, as line breaks of an edited file.
  std::string broken = b64;
  broken.insert(4, "\r\n");
  broken.insert(10, " ");
  EXPECT_EQ(sealer.open("dpapi:" + broken), "valor ñ 😀");
}

TEST(DpapiSealer, InvalidUtf8InsideOpensWithReplacementCharacters) {
  DpapiSealer sealer;
  EXPECT_EQ(sealer.open("dpapi:" + base64(system_protect("a\xFF"
                                                         "b"))),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(DpapiSealer, WhatDoesNotOpenGivesNothing) {
  DpapiSealer sealer;
  const std::string good = base64(system_protect("secreto"));
  const std::string rows[] = {
      "dpapi:",                                    // nothing sealed
      "dpapi:!!!!",                                // no Base64 at all
      "dpapi:" + base64("ABCDEFGHIJKLMNOP"),       // Base64 of bytes that are no protected blob
      "dpapi:" + good.substr(0, good.size() - 1),  // wrong padding
      "dpapi:" + base64(system_protect("secreto").substr(1)),  // damaged blob
      "secreto",                                               // a plain value is not this form
      "sodium:" + good,                                        // nor the other sealed form
  };
  for (const std::string& stored : rows) EXPECT_EQ(sealer.open(stored), std::nullopt) << stored;
  EXPECT_EQ(sealer.seal(""), std::nullopt);
}

// The user's wheel setting, put back as it was at the end.
class Win32Wheel : public ::testing::Test {
 protected:
  void SetUp() override { SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &original_, 0); }
  void TearDown() override {
    SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, original_, nullptr,
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  }
  // The value kept in the user's profile, as the next log-on reads it.
  static std::wstring stored_value() {
    wchar_t data[32] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"WheelScrollLines",
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
      return L"(none)";
    }
    return data;
  }

  UINT original_ = 3;
  Win32MouseSettings wheel;
};

TEST_F(Win32Wheel, SetsReadsAndKeepsTheLinesForTheUser) {
  EXPECT_TRUE(wheel.is_supported());
  const std::pair<std::int64_t, std::uint32_t> rows[] = {{7, 7}, {0, 1}, {-4, 1}, {25, 20}, {5, 5}};
  for (const auto& [wanted, applied] : rows) {
    EXPECT_EQ(wheel.set_lines(wanted), applied) << wanted;
    EXPECT_EQ(wheel.get_lines(), applied) << wanted;
    EXPECT_EQ(stored_value(), std::to_wstring(applied)) << wanted;
  }
}

TEST_F(Win32Wheel, PassesTheOneScreenPerNotchValueThrough) {
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, nullptr, 0));
  EXPECT_EQ(wheel.get_lines(), 4294967295u);
}

// A complete PCM image: one channel, 16 bits, 44100 frames per second, a square tone.
std::vector<std::uint8_t> beep(double seconds) {
  const auto frames = static_cast<std::uint32_t>(44100 * seconds);
  std::vector<std::uint8_t> wav;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<std::uint8_t>(v));
    wav.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  tag("data");
  u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    u16((i / 50) % 2 ? 8000 : static_cast<std::uint16_t>(-8000));
  return wav;
}

SoundClip clip_of(const std::vector<std::uint8_t>& wav) {
  SoundClip c;
  c.wav = wav;
  return c;
}

// The null sink's monitor as scripts/wine-env records it on the Linux side (raw s16le,
// 44100 Hz, mono), read through Wine's Z: drive: what the player sent reached the sink.
class SinkRecording {
 public:
  SinkRecording() {
    if (const char* unix_path = std::getenv("TAVLIN_SINK_RECORDING"))
      file_ = std::string("Z:") + unix_path;
  }
  bool present() const { return !file_.empty(); }
  std::uintmax_t size() const {
    std::error_code ec;
    const auto n = fs::file_size(file_, ec);
    return ec ? 0 : n / 2 * 2;
  }
  // The loudest sample recorded from byte `from` on, once a further 0.4 s has arrived
  // after the call (the monitor delivers in bursts).
  int peak_since(std::uintmax_t from) const {
    const auto until = size() + 2 * 44100 * 4 / 10;
    EXPECT_TRUE(test::eventually([&] { return size() > until; })) << "the recording stalled";
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<char> bytes(static_cast<std::size_t>(size() - from));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    int peak = 0;
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(in.gcount()); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8);
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
  }

 private:
  fs::path file_;
};

// Only with a sound server to play into (a PulseAudio null sink, which scripts/wine-env
// starts): without one the system has no wave device at all.
class Win32Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "PULSE_SERVER not set";
    ASSERT_TRUE(player.available()) << "no wave device although PULSE_SERVER is set";
    ASSERT_TRUE(sink.present()) << "no recording of the sink (TAVLIN_SINK_RECORDING)";
    // The monitor takes a while to deliver at first.
    ASSERT_TRUE(test::eventually([&] { return sink.size() > 4410; })) << "the recorder is silent";
  }
  Win32SoundPlayer player;
  SinkRecording sink;
};

// The beep's samples are +-8000; the sink's silence is 0.
constexpr int HEARD = 4000;

TEST_F(Win32Sound, PlaysAnInMemoryImageToItsEnd) {
  const auto from = sink.size();
  const auto wav = beep(0.2);
  EXPECT_NO_THROW(player.play(clip_of(wav)));
  EXPECT_GT(sink.peak_since(from), HEARD);
}

TEST_F(Win32Sound, StopCutsALongSoundShort) {
  const auto wav = beep(30);
  std::thread stopper([&] {
    Sleep(300);
    player.stop();
  });
  EXPECT_NO_THROW(player.play(clip_of(wav)));  // returns long before the 30 s are over
  stopper.join();
  // Nothing more reaches the sink once it has returned.
  const auto after = sink.size() + 2 * 44100 / 2;  // half a second for what was on its way
  ASSERT_TRUE(test::eventually([&] { return sink.size() > after; }));
  EXPECT_LT(sink.peak_since(after), HEARD);
}

TEST_F(Win32Sound, ANewerSoundReplacesOneStillPlaying) {
  const auto long_wav = beep(30);
  const auto short_wav = beep(0.1);
  std::thread first([&] { EXPECT_NO_THROW(player.play(clip_of(long_wav))); });
  Sleep(300);
  EXPECT_NO_THROW(player.play(clip_of(short_wav)));
  first.join();  // the first play has ended too
  const auto after = sink.size() + 2 * 44100 / 2;
  ASSERT_TRUE(test::eventually([&] { return sink.size() > after; }));
  EXPECT_LT(sink.peak_since(after), HEARD);  // the long sound no longer plays
}

TEST_F(Win32Sound, RefusesAnImageThatIsNoSound) {
  const auto from = sink.size();
  const std::vector<std::uint8_t> junk(200, 0x41);
  EXPECT_THROW(player.play(clip_of(junk)), std::runtime_error);
  EXPECT_LT(sink.peak_since(from), HEARD);
}

// The command line round trip through the system's own splitter.
std::vector<std::string> split(const std::wstring& line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(from_wide(argv[i]));
  LocalFree(argv);
  return out;
}

const std::vector<std::string> AWKWARD_ARGS{"plain",
                                            "con espacio",
                                            "",
                                            "comillas \"dentro\"",
                                            "barra\\final\\",
                                            "\\\\srv\\\"x\\\\",
                                            "tab\there",
                                            "ñandú 😀",
                                            "C:\\Program Files\\Tavlin\\"};

TEST(Win32ProcessLauncher, CommandLineSplitsBackIntoTheSameArguments) {
  auto expected = AWKWARD_ARGS;
  expected.insert(expected.begin(), "C:\\dir con espacio\\prog.exe");
  EXPECT_EQ(split(command_line(expected.front(), AWKWARD_ARGS)), expected);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path fresh_folder(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / to_wide("tavlin " + name + " ñ");
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The helper program's path as Windows names it (the build tree is on Wine's Z: drive).
std::string windows_path(std::string p) {
  if (!p.empty() && p.front() == '/') p = "Z:" + p;
  for (char& c : p) c = c == '/' ? '\\' : c;
  return p;
}

TEST(Win32ProcessLauncher, StartsADetachedProgramWithItsArgumentsExactly) {
  const fs::path dir = fresh_folder("launch");
  const fs::path out = dir / "argv.txt";
  std::vector<std::string> args{from_wide(out.wstring())};
  args.insert(args.end(), AWKWARD_ARGS.begin(), AWKWARD_ARGS.end());
  Win32ProcessLauncher launcher;
  ASSERT_TRUE(launcher.available());
  launcher.launch_detached(windows_path(TAVLIN_ARGV_WRITER), args);
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  std::string expected;
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "\n";
  EXPECT_EQ(read_all(out), expected);
  fs::remove_all(dir);
}

TEST(Win32ProcessLauncher, AProgramThatIsNowhereIsAnError) {
  Win32ProcessLauncher launcher;
  EXPECT_THROW(launcher.launch_detached("tavlin-no-such-program-x.exe", {}), std::runtime_error);
  EXPECT_THROW(launcher.launch_detached("", {}), std::runtime_error);
}

// The program the shell starts for http addresses, for the length of a test: the helper,
// which writes the address it was given into `out`.
class BrowserHandler : public test::HttpHandlerSwap {
 public:
  explicit BrowserHandler(const fs::path& out)
      : HttpHandlerSwap(L"\"" + to_wide(windows_path(TAVLIN_ARGV_WRITER)) + L"\" \"" +
                        out.wstring() + L"\" \"%1\"") {}
};

TEST(ShellDesktopServices, OpensAnAddressWithTheUsersBrowser) {
  const fs::path dir = fresh_folder("shell url");
  const fs::path out = dir / "url.txt";
  BrowserHandler handler(out);
  ASSERT_TRUE(handler.in_place());  // never the machine's real browser
  ShellDesktopServices shell;
  const std::string url = "http://127.0.0.1:9/ruta?q=a&b=%C3%B1";
  ASSERT_TRUE(shell.open_url(url));
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  EXPECT_EQ(read_all(out), url + "\n");
  fs::remove_all(dir);
}

TEST(ShellDesktopServices, RefusesWhatIsNoWebAddressOrNoFolder) {
  ShellDesktopServices shell;
  EXPECT_FALSE(shell.open_url("file:///C:/Windows/notepad.exe"));
  EXPECT_FALSE(shell.open_url("javascript:alert(1)"));
  EXPECT_FALSE(shell.open_folder(fs::temp_directory_path() / L"tavlin-no-such-folder-\u00f1"));
}

}  // namespace
}  // namespace tavlin::win32
