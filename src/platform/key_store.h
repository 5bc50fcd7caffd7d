// A place that keeps the per-user key which seals the stored session cookies: the
// desktop's Secret Service on Linux, or a key file readable by the user alone.
#pragma once

#include <string>
#include <vector>

namespace tavlin {

class KeyStore {
 public:
  enum class status { found, missing, unavailable };

  virtual ~KeyStore() = default;
  // A short name for the log ("Secret Service", "archivo de clave").
  virtual std::string name() const = 0;
  // Fills `key` when the store holds one. Never throws.
  virtual status load(std::vector<unsigned char>& key) = 0;
  // Keeps `key`; false when the store cannot. Never throws.
  virtual bool store(const std::vector<unsigned char>& key) = 0;
};

}  // namespace tavlin
