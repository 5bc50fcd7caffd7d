/*
 * Keeps one child process under control from its start to its reaping, through the calls each
 * system implements. running() doubles as the reaper, stop() polls it while the child winds down,
 * and the destructor calls stop(). wait_for_file polls on its own.
 */
#include "support/process.h"

#include <chrono>
#include <thread>

#include "support/eventually.h"
#include "support/temp_dir.h"

namespace tavlin::test {

Child::Child(const std::vector<std::string>& argv, const SpawnOptions& options)
    : pid_(spawn(argv, options)) {}

Child::~Child() {
  stop();
}

bool Child::running() {
  if (pid_ <= 0) return false;
  if (wait_exit(pid_, 0) != -1) {
    // The child is reaped, so its pid may go to another process; -1 keeps stop() from signalling
    // that one.
    pid_ = -1;
    return false;
  }
  return true;
}

void Child::stop() {
  if (pid_ <= 0) return;
  request_end(pid_);
  if (!eventually([this] { return !running(); }, 5.0) && pid_ > 0) end_now(pid_);
  pid_ = -1;
}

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
