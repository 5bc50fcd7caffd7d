// The sealing key in a real Secret Service: a private D-Bus session with GNOME Keyring's
// secrets component, started and stopped by the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/secure_store.h"
#include "platform/linux/secret_service_key_store.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::run_command("command -v dbus-daemon gnome-keyring-daemon >/dev/null").exit_code !=
        0) {
      GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    }
    const auto home = dir.path().string();
    const auto out =
        test::run_command("HOME=" + test::shell_quote(home) +
                          " dbus-daemon --session --print-address=1 --print-pid=1 --fork");
    ASSERT_EQ(out.exit_code, 0);
    const auto nl = out.output.find('\n');
    address = out.output.substr(0, nl);
    bus_pid = std::stoi(out.output.substr(nl + 1));
    const auto keyring =
        test::run_command("printf 'clave-de-prueba\\n' | HOME=" + test::shell_quote(home) +
                          " XDG_RUNTIME_DIR=" + test::shell_quote(home) +
                          " DBUS_SESSION_BUS_ADDRESS=" + test::shell_quote(address) +
                          " gnome-keyring-daemon --unlock --components=secrets --daemonize");
    ASSERT_EQ(keyring.exit_code, 0);
    bus.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    // The daemon answers searches before its login collection is made, set as the default
    // one and unlocked with the password; a key stored before that has nowhere to go.
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
      const auto alias = test::run_command(
          "dbus-send --session --print-reply --dest=org.freedesktop.secrets "
          "/org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default");
      const auto at = alias.output.find("object path \"");
      if (alias.exit_code == 0 && at != std::string::npos &&
          alias.output.find("/collection/") != std::string::npos) {
        const auto from = at + 13;
        const std::string collection =
            alias.output.substr(from, alias.output.find('"', from) - from);
        const auto locked = test::run_command(
            "dbus-send --session --print-reply --dest=org.freedesktop.secrets " + collection +
            " org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection "
            "string:Locked");
        ready = locked.exit_code == 0 && locked.output.find("boolean false") != std::string::npos;
      }
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready) << "the keyring's default collection never appeared unlocked";
    // The daemon's own process, so that only it is stopped (other runs may have theirs).
    const auto owner = test::run_command(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets");
    const auto at = owner.output.find("uint32 ");
    ASSERT_NE(at, std::string::npos) << owner.output;
    keyring_pid = std::stoi(owner.output.substr(at + 7));
  }
  void TearDown() override {
    bus.reset();
    if (keyring_pid > 0) kill(keyring_pid, SIGTERM);
    if (bus_pid > 0) kill(bus_pid, SIGTERM);
  }

  test::TempDir dir;
  std::string address;
  int bus_pid = 0;
  int keyring_pid = 0;
  std::optional<test::EnvGuard> bus;
};

TEST_F(SecretServiceTest, KeyIsKeptInTheKeyringAndNoKeyFileIsWritten) {
  ASSERT_EQ(sodium_init() >= 0, true);
  SecretServiceKeyStore keyring;
  std::vector<unsigned char> key;
  EXPECT_EQ(keyring.load(key), KeyStore::status::missing);

  test::LogCapture log;
  const auto key_file = dir / "secret.key";
  std::string sealed;
  {
    const SecureStore s(
        {std::make_shared<SecretServiceKeyStore>(), std::make_shared<FileKeyStore>(key_file)});
    sealed = s.encrypt("auth-token-ñ");
    EXPECT_EQ(sealed.rfind(SEALED_MARK, 0), 0u);
  }
  EXPECT_TRUE(log.contains("Clave de cifrado nueva guardada en Secret Service")) << [&] {
    std::string all;
    for (const auto& l : log.lines()) all += l + "\n";
    return all;
  }();
  EXPECT_FALSE(std::filesystem::exists(key_file));
  EXPECT_EQ(keyring.load(key), KeyStore::status::found);
  EXPECT_EQ(key.size(), 32u);
  // Another run finds the same key.
  const SecureStore again(
      {std::make_shared<SecretServiceKeyStore>(), std::make_shared<FileKeyStore>(key_file)});
  EXPECT_EQ(again.decrypt(sealed), "auth-token-ñ");
}

TEST(SecretServiceWithoutBus, IsUnavailableAndTheKeyFileTakesOver) {
  test::EnvGuard no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  test::TempDir dir;
  SecretServiceKeyStore keyring;
  std::vector<unsigned char> key;
  EXPECT_EQ(keyring.load(key), KeyStore::status::unavailable);
  EXPECT_FALSE(keyring.store(std::vector<unsigned char>(32, 1)));
  const SecureStore s({std::make_shared<SecretServiceKeyStore>(),
                       std::make_shared<FileKeyStore>(dir / "secret.key")});
  EXPECT_EQ(s.decrypt(s.encrypt("v")), "v");
  EXPECT_TRUE(std::filesystem::exists(dir / "secret.key"));
}

}  // namespace
}  // namespace tavlin
