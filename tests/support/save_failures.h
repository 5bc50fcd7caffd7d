// Real ways for a save of config.json to fail, for the tests of what a failed save does:
// the temporary file's name taken by a folder (the open fails), and a file size limit on
// the process (the write fails part way, as on a full disk). Both work as root.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tavlin::test {

// While it lives, "<config>.tmp" is a folder holding a file, so a save can neither create
// the temporary file nor remove it.
class BlockedTemporaryFile {
 public:
  explicit BlockedTemporaryFile(const std::filesystem::path& config)
      : folder_(config.string() + ".tmp") {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "keep") << "x";
  }
  ~BlockedTemporaryFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  BlockedTemporaryFile(const BlockedTemporaryFile&) = delete;
  BlockedTemporaryFile& operator=(const BlockedTemporaryFile&) = delete;

 private:
  std::filesystem::path folder_;
};

// While it lives, no file of this process may grow past `bytes`: a write beyond it fails
// with EFBIG (SIGXFSZ is ignored meanwhile). Nothing else of the test may write files then.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &before_) != 0) throw std::runtime_error("getrlimit");
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit");
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace tavlin::test
