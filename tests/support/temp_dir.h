// A fresh folder under the system's temporary folder, removed with its contents at the
// end of the scope; EnvGuard sets an environment variable for a scope (APPDATA for a
// private data folder) and puts the old value back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavlin::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class EnvGuard {
 public:
  EnvGuard(std::string name, const std::optional<std::string>& value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);
// A symbolic link, or false where this user may not make one (Windows without the
// privilege, Wine): the caller leaves out only the case that needs it.
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace tavlin::test
