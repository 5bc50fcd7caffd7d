// Saves the configuration in a loop until it is killed: the crash test's child. Each
// save carries a growing counter and enough links to make a save take a while. It says
// "ready" once the configuration is built and "saved" after its first save.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "config/profile_manager.h"
#include "config/secure_store.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace tavlin;
  std::signal(SIGPIPE, SIG_IGN);  // the test stops reading once it has heard what it waits for
  auto secure = std::make_shared<SecureStore>();
  ProfileManager m(argv[1], secure, std::make_shared<SystemClock>());
  m.update([](AppConfig& c) {
    c.profiles[0].links.clear();
    for (int i = 0; i < 2000; ++i)
      c.profiles[0].links.push_back("https://x.com/u/status/" + std::to_string(i));
  });
  std::cout << "ready" << std::endl;
  for (bool first = true;; first = false) {
    m.update([](AppConfig& c) { c.total_count += 1; });
    m.save();
    if (first) std::cout << "saved" << std::endl;
  }
}
