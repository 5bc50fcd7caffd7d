// What the end-to-end suites on a Wayland desktop share: the user's folder and the
// environment the real program runs in, the composer it sends into, the program itself and
// a client of its bridge, with the accessors the tests read them through.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "platform/x_session.h"
#include "support/bridge_client.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class DesktopProgramE2E : public ::testing::Test {
 protected:
  // The program's environment: its home and its data folder in the user's folder, no window
  // of its own (the bridge only), and a site of the maker's that is never reached.
  void use_program_environment() {
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"HOME", user_dir().string()},
             {"APPDATA", (user_dir() / "appdata").string()},
             {"TAVLIN_UI", "none"},
             {"TAVLIN_SITE_URL", "https://tavlin.example"}}) {
      env.push_back(std::make_unique<EnvGuard>(k, v));
    }
  }
  // Starts `argv` (the program, or a command that runs it) with its output in tavlin.out, and
  // reaches its bridge once it has written its runtime.json.
  void start_program(const std::vector<std::string>& argv) {
    program =
        std::make_unique<Child>(argv, SpawnOptions().output_to(home / "tavlin.out").appending());
    client = BridgeClient::of_runtime(data_dir() / "runtime.json");
    ASSERT_TRUE(client) << read_file(home / "tavlin.out");
  }
  // The program ends first, then the composer and the environment; the desktop after them.
  void stop_program() {
    program.reset();
    composer.reset();
    env.clear();
  }

  std::filesystem::path user_dir() const { return home / "user"; }
  std::filesystem::path data_dir() const { return user_dir() / "appdata" / "Tavlin"; }
  std::string status() { return client->ok("state")["status"].get<std::string>(); }
  std::string log() const { return read_file(data_dir() / "tavlin.log"); }

  TempDir home;
  std::vector<std::unique_ptr<EnvGuard>> env;
  std::unique_ptr<TextBoxWindow> composer;
  std::unique_ptr<Child> program;
  std::unique_ptr<BridgeClient> client;
};

}  // namespace tavlin::test
