// Protection of the two session cookies at rest. On Linux a value is sealed with
// XChaCha20-Poly1305 (libsodium) under a random per-user key kept in a KeyStore (the
// Secret Service, else a key file readable by the user alone); the sealed form is
// "sodium:" + Base64(nonce | ciphertext). The Windows form "dpapi:" is recognised and
// reads as empty here. encrypt and decrypt never throw.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/key_store.h"

namespace tavlin {

inline constexpr const char* DPAPI_MARK = "dpapi:";
inline constexpr const char* SEALED_MARK = "sodium:";

// The key in a file of its own, created 0600 and kept readable by the user alone.
class FileKeyStore final : public KeyStore {
 public:
  explicit FileKeyStore(std::filesystem::path file) : file_(std::move(file)) {}
  std::string name() const override { return "archivo de clave"; }
  status load(std::vector<unsigned char>& key) override;
  bool store(const std::vector<unsigned char>& key) override;

 private:
  std::filesystem::path file_;
};

class SecureStore {
 public:
  // Key stores in the order they are asked; none makes protection unavailable.
  explicit SecureStore(std::vector<std::shared_ptr<KeyStore>> stores = {});
  ~SecureStore();
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;

  // The text to store: the empty text and an already protected text stay as they
  // are; without a usable key the plain value is returned (with a warning).
  std::string encrypt(const std::string& value) const;
  // The plain value: a plain text as it is; a protected one unsealed, or the empty
  // text when it cannot be (another key, damaged, the Windows form).
  std::string decrypt(const std::string& stored) const;

  // True once a key could be had (asks the key stores on first use).
  bool available() const;

 private:
  const std::vector<unsigned char>* key() const;

  std::vector<std::shared_ptr<KeyStore>> stores_;
  mutable std::once_flag resolved_;
  mutable std::vector<unsigned char> key_;
  mutable bool have_key_ = false;
  mutable std::once_flag warned_plain_;
};

}  // namespace tavlin
