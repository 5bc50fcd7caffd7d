/*
 * Maps a whole file read-only for the life of the object; a failure throws from the constructor,
 * naming the file.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace tavlin {

namespace {

std::runtime_error unreadable(const std::filesystem::path& file) {
  const std::u8string name = file.u8string();
  return std::runtime_error("no se pudo leer " + std::string(name.begin(), name.end()));
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw unreadable(file);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    ::close(fd);
    throw unreadable(file);
  }
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap rejects a length of 0, so an empty file keeps a null pointer and size 0. Null differs
  // from MAP_FAILED, so it passes the check below, and the destructor skips munmap for it.
  void* p = size_ > 0 ? ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
  ::close(fd);  // the mapping keeps the file's pages
  if (p == MAP_FAILED) throw unreadable(file);
  data_ = static_cast<const unsigned char*>(p);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

}  // namespace tavlin
