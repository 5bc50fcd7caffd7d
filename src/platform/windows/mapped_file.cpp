#include "platform/mapped_file.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace tavlin {

namespace {

std::runtime_error unreadable(const std::filesystem::path& file) {
  const std::u8string name = file.u8string();
  return std::runtime_error("no se pudo leer " + std::string(name.begin(), name.end()));
}

// CloseHandle at the end of the scope (the view keeps the file and its mapping open).
struct Closer {
  HANDLE h;
  ~Closer() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& file) {
  const Closer f{::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)};
  LARGE_INTEGER size{};
  if (f.h == INVALID_HANDLE_VALUE || !::GetFileSizeEx(f.h, &size) || size.QuadPart < 0) {
    throw unreadable(file);
  }
  size_ = static_cast<std::size_t>(size.QuadPart);
  if (size_ == 0) return;  // an empty file cannot be mapped, and has nothing to map
  const Closer mapping{::CreateFileMappingW(f.h, nullptr, PAGE_READONLY, 0, 0, nullptr)};
  if (mapping.h == nullptr) throw unreadable(file);
  const void* view = ::MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) throw unreadable(file);
  data_ = static_cast<const unsigned char*>(view);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
}

}  // namespace tavlin
