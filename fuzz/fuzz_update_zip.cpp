// The self-update's archive handling on arbitrary bytes: the download's checks of the
// archive in memory, the names members unpack to, and the extraction itself, which may
// fail but never writes outside its folder and never leaves a link.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "fuzz_support.h"
#include "update/self_update.h"

namespace fs = std::filesystem;
using tavlin::fuzz::check;

namespace {

// A folder of this process's own, in memory when /dev/shm is there; removed at exit.
class WorkDir {
 public:
  WorkDir() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("tavlin-fuzz-zip-" + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& work_dir() {
  static const WorkDir dir;
  return dir.path();
}

void check_member_path(std::string_view name) {
  const std::string rel = tavlin::_member_path(name);
  check(rel.empty() || (rel.front() != '/' && rel.back() != '/'), "a rooted member path");
  check(rel.find("//") == std::string::npos && rel.find('\\') == std::string::npos,
        "an empty component or a backslash in a member path");
  std::size_t i = 0;
  while (i <= rel.size() && !rel.empty()) {
    const std::size_t j = std::min(rel.find('/', i), rel.size());
    const std::string_view part = std::string_view(rel).substr(i, j - i);
    check(part != "." && part != ".." && part.back() != '.', "a dot component in a member path");
    check(part.find_first_of(":<>|\"?*") == std::string_view::npos,
          "a character Windows refuses in a member path");
    i = j + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  check_member_path(std::string_view(reinterpret_cast<const char*>(data), size));

  try {
    tavlin::_validate_archive(bytes);
  } catch (const tavlin::UserError&) {
  }

  const fs::path zip = work_dir() / "in.zip";
  // Two folders between the work folder and the destination: an escape of up to three
  // levels lands where the scan below sees it.
  const fs::path dest = work_dir() / "jail" / "deep" / "out";
  {
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(dest);
  tavlin::ArchiveLimits limits;
  limits.max_members = 64;
  limits.max_unpacked_bytes = 1 << 20;
  try {
    tavlin::_extract_archive(zip, dest, limits);
  } catch (const std::exception&) {
    // refused or unreadable: a failure with its own text, nothing started
  }
  for (const auto& e : fs::recursive_directory_iterator(work_dir())) {
    const fs::path& p = e.path();
    const fs::path rel = p.lexically_relative(dest);
    const bool inside = !rel.empty() && *rel.begin() != "..";
    check(inside || p == zip || p == dest || p == dest.parent_path() ||
              p == dest.parent_path().parent_path(),
          "extraction wrote outside its folder");
    check(!e.is_symlink(), "extraction left a link");
    check(e.is_regular_file() || e.is_directory(), "extraction left something not a file");
  }
  fs::remove_all(dest);
  return 0;
}
