// A whole file mapped read-only: its bytes are paged in from the file as they are read, so
// a large file (the update archive, checked against its signature) is read without a copy
// of it in memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace tavlin {

class MappedFile {
 public:
  // Maps `file` whole (an empty file gives no bytes). Throws std::runtime_error naming the
  // file when it cannot be opened or mapped. The file may not be renamed or removed on
  // Windows while it is mapped.
  explicit MappedFile(const std::filesystem::path& file);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tavlin
