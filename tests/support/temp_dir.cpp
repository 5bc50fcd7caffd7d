#include "support/temp_dir.h"

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tavlin::test {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The values are UTF-8 and go in and out as UTF-16, as the program reads them (_wgetenv):
// the narrow calls would pass them through the ANSI code page.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::string> get_variable(const std::string& name) {
  if (const wchar_t* v = _wgetenv(wide(name).c_str())) return narrow(v);
  return std::nullopt;
}
#else
std::optional<std::string> get_variable(const std::string& name) {
  if (const char* v = getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}
#endif

void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable on Windows as well.
  _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name, taken only when create_directory makes it.
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = fs::temp_directory_path() / ("tavlin-test-" + std::to_string(rng()));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) {
      path_ = dir;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
#else
  std::string tmpl = (fs::temp_directory_path() / "tavlin-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have left a folder without write access; give it back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

EnvGuard::EnvGuard(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  old_ = get_variable(name_);
  set_variable(name_, value);
}

EnvGuard::~EnvGuard() {
  set_variable(name_, old_);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

bool make_symlink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

}  // namespace tavlin::test
