#include "support/process.h"

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace tavlin::test {

bool wait_for_file(const std::filesystem::path& file, const std::string& text, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec) &&
        (text.empty() || read_file(file).find(text) != std::string::npos)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tavlin::test
