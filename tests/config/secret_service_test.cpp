// The sealing key in a real Secret Service: a private D-Bus session with GNOME Keyring's
// secrets component, started and stopped by the test.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "platform/linux/secret_service_key_store.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

// One private bus with GNOME Keyring's secrets component for the whole process, stopped
// at exit: libsecret keeps one connection per process, which a second bus would find
// closed.
struct PrivateKeyring {
  PrivateKeyring() {
    const auto h = test::shell_quote(home.path().string());
    const auto out = test::run_command(
        "HOME=" + h + " dbus-daemon --session --print-address=1 --print-pid=1 --fork");
    if (out.exit_code != 0) {
      failure = "dbus-daemon: " + out.output;
      return;
    }
    const auto nl = out.output.find('\n');
    const std::string address = out.output.substr(0, nl);
    bus_pid = std::stoi(out.output.substr(nl + 1));
    const auto keyring =
        test::run_command("printf 'clave-de-prueba\\n' | HOME=" + h + " XDG_RUNTIME_DIR=" + h +
                          " DBUS_SESSION_BUS_ADDRESS=" + test::shell_quote(address) +
                          " gnome-keyring-daemon --unlock --components=secrets --daemonize");
    if (keyring.exit_code != 0) {
      failure = "gnome-keyring-daemon: " + keyring.output;
      return;
    }
    bus.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    // The daemon answers searches before its login collection is made, set as the default
    // one and unlocked with the password; a key stored before that has nowhere to go. A
    // loaded machine may take many seconds to get there.
    bool ready = false;
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready && std::chrono::steady_clock::now() < deadline) {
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
        last = locked.output;
      } else {
        last = alias.output;
      }
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The daemon's own process, so that only it is stopped (other runs may have theirs).
    const auto owner = test::run_command(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets");
    const auto at = owner.output.find("uint32 ");
    if (at != std::string::npos) keyring_pid = std::stoi(owner.output.substr(at + 7));
    started = ready && keyring_pid > 0;
    if (!ready) failure = "the default collection never appeared unlocked: " + last;
    if (ready && keyring_pid <= 0) failure = "no owner of the secrets service: " + owner.output;
  }
  ~PrivateKeyring() {
    if (keyring_pid > 0) kill(keyring_pid, SIGTERM);
    if (bus_pid > 0) kill(bus_pid, SIGTERM);
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  test::TempDir home;
  int bus_pid = 0;
  int keyring_pid = 0;
  bool started = false;
  std::string failure;  // why it did not start
  std::optional<test::EnvGuard> bus;
};

// Each test starts with no key in the keyring.
class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::run_command("command -v dbus-daemon gnome-keyring-daemon >/dev/null").exit_code !=
        0) {
      GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    }
    static PrivateKeyring keyring;  // the test binary's own, for every test
    ASSERT_TRUE(keyring.started) << "the private bus and keyring did not start: "
                                 << keyring.failure;
    // Whatever an earlier test stored for the same purpose, under any schema name.
    SecretSchema any{};
    any.name = "any";
    any.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    any.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    secret_password_clear_sync(&any, nullptr, &error, "purpose", "cookies", nullptr);
    const std::string failure = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    ASSERT_EQ(failure, "");
  }

  test::TempDir dir;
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
    sealed = s.seal("auth-token-ñ", true).value_or("");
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
  EXPECT_EQ(again.open(sealed), "auth-token-ñ");
}

// One run reaches the keyring, another starts from a shell without a session bus: each
// keeps what the other sealed, and a run that has both opens both.
TEST_F(SecretServiceTest, ARunWithoutTheKeyringKeepsWhatTheKeyringSealed) {
  const auto key_file = dir / "secret.key";
  const auto config = dir / "config.json";

  auto clock = std::make_shared<test::VirtualClock>();
  const auto run = [&] {
    auto secure = std::make_shared<SecureStore>(std::vector<std::shared_ptr<KeyStore>>{
        std::make_shared<SecretServiceKeyStore>(), std::make_shared<FileKeyStore>(key_file)});
    return std::make_unique<ProfileManager>(config, secure, clock, 1);
  };
  const auto enter = [](ProfileManager& pm, const std::string& auth, const SecureStore& s) {
    auto cookie = SessionCookie::entered(auth, s);
    ASSERT_TRUE(cookie);
    pm.update([&](AppConfig& c) { c.timeline_auth_token = *cookie; });
    pm.save();
  };
  const auto stored = [&] { return parse_json(test::read_file(config))["timeline_auth_token"]; };
  {
    const SecureStore with_keyring(
        {std::make_shared<SecretServiceKeyStore>(), std::make_shared<FileKeyStore>(key_file)});
    auto pm = run();
    enter(*pm, "auth-keyring", with_keyring);
  }
  const ordered_json by_keyring = stored();
  ASSERT_FALSE(std::filesystem::exists(key_file));
  {
    test::EnvGuard no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    auto pm = run();
    EXPECT_TRUE(pm->config()->timeline_auth_token.unreadable());
    pm->update([](AppConfig& c) { c.hotkey = "f9"; });
    pm->save();
    EXPECT_EQ(stored(), by_keyring) << "kept exactly as it was";
    EXPECT_FALSE(std::filesystem::exists(key_file)) << "no key made over it";
  }
  {
    auto pm = run();
    EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-keyring");
  }
  // Without the keyring the user enters new cookies: a key file is made for them, and a
  // run with the keyring opens them too and leaves them as they are.
  {
    test::EnvGuard no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const SecureStore file_only(
        {std::make_shared<SecretServiceKeyStore>(), std::make_shared<FileKeyStore>(key_file)});
    auto pm = run();
    enter(*pm, "auth-file", file_only);
    EXPECT_TRUE(std::filesystem::exists(key_file));
  }
  const ordered_json by_file = stored();
  {
    auto pm = run();
    EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-file");
    pm->update([](AppConfig& c) { c.hotkey = "f10"; });
    pm->save();
    EXPECT_EQ(stored(), by_file);
  }
  {
    test::EnvGuard no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_EQ(run()->config()->timeline_auth_token.value, "auth-file");
  }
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
  EXPECT_EQ(s.open(s.seal("v", true).value_or("")), "v");
  EXPECT_TRUE(std::filesystem::exists(dir / "secret.key"));
}

}  // namespace
}  // namespace tavlin
