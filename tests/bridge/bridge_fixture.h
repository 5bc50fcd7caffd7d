// A whole bridge on its loopback transport, in process: real profile manager, stores and
// protected cookies in a temporary data folder, the engine on the fake desktop, a virtual
// clock, a copy of the page in a temporary web folder, and a client holding the token.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/version.h"
#include "bridge/api.h"
#include "bridge/http_bridge.h"
#include "support/bridge_client.h"
#include "support/engine_on_fakes.h"
#include "support/eventually.h"
#include "support/fake_sound_player.h"
#include "support/inert_services.h"

namespace tavlin::test {

class BridgeTest : public ::testing::Test, public EngineOnFakes {
 protected:
  BridgeTest() : EngineOnFakes(15, 30) {
    settings.site_url = "https://tavlin.example";
    std::filesystem::create_directories(web_dir());
    for (const char* f : {"index.html", "app.js", "style.css"}) {
      std::filesystem::copy_file(std::filesystem::path(TAVLIN_SOURCE_DIR) / "web" / f,
                                 web_dir() / f);
    }
  }
  ~BridgeTest() override { stop(); }

  void SetUp() override { start(); }

  // Builds everything from the files in the data folder, like a program start.
  void start(std::uint64_t seed = 7) {
    secure = std::make_shared<SecureStore>(std::vector<std::shared_ptr<KeyStore>>{
        std::make_shared<FileKeyStore>(data_dir() / "secret.key")});
    open_parts(secure, silent_player(), seed);
    build_engine(seed);
    api = std::make_shared<Api>(
        with_inert_services(ApiParts{pm, engine, sound, secure, stats, growth, clock}, data_dir()),
        APP_VERSION, nullptr, seed);
    server = std::make_unique<HttpBridge>(api, web_dir(), _prepare_index(web_dir(), APP_VERSION));
    client = std::make_unique<BridgeClient>(server->port(), server->token());
  }

  void stop() {
    client.reset();
    server.reset();
    api.reset();
    close_parts();
    secure.reset();
  }

  void restart(std::uint64_t seed = 7) {
    stop();
    start(seed);
  }

  // A start on an empty data folder.
  void fresh_start(std::uint64_t seed = 7) {
    stop();
    for (const char* f : {"config.json", "config.json.bak", "config.json.tmp"}) {
      std::filesystem::remove(dir / f);
    }
    start(seed);
  }

  ordered_json call(const std::string& op, const ordered_json& args = ordered_json::array()) {
    return client->ok(op, args);
  }

  std::filesystem::path data_dir() const { return dir.path(); }
  std::filesystem::path config_path() const { return dir / "config.json"; }
  std::filesystem::path web_dir() const { return dir / "web"; }
  // The configuration file as the next start reads it.
  ordered_json saved_config() const { return parse_json(read_file(config_path())); }

  std::shared_ptr<SecureStore> secure;
  std::shared_ptr<Api> api;
  std::unique_ptr<HttpBridge> server;
  std::unique_ptr<BridgeClient> client;
};

// The keys of a record, in order.
// `s` written `n` times.
inline std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

inline std::vector<std::string> keys_of(const ordered_json& record) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  return keys;
}

}  // namespace tavlin::test
