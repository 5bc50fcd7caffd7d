// Protection of the two session cookies at rest. Where the system protects secrets itself
// (Windows: DPAPI, the form "dpapi:" + Base64 of every Windows version of the program) a
// value is sealed by that ValueSealer. Elsewhere (Linux) it is sealed with
// XChaCha20-Poly1305 (libsodium) under a random per-user key kept in a KeyStore (the
// Secret Service, else a key file readable by the user alone); that form is "sodium:" +
// Base64(nonce | ciphertext). A form whose opener is not at hand (the Windows form on
// Linux) is recognised and does not open. No value is ever handed back unsealed for
// storing, and no key is made unless the caller says a new value replaces whatever was
// sealed before.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_store.h"
#include "platform/value_sealer.h"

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
  // Key stores in the order they are asked; with neither a store nor a sealer protection is
  // unavailable. With a sealer every new value is sealed by it, and the key stores serve
  // only to open the libsodium form.
  explicit SecureStore(std::vector<std::shared_ptr<KeyStore>> stores = {},
                       std::shared_ptr<const ValueSealer> sealer = nullptr);
  ~SecureStore();
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;

  // True for a text in a protected form (sealed here or the Windows form): the marker
  // at its very start.
  static bool is_protected(const std::string& stored);

  // The sealed form of a non-empty `value`: the sealer's, or under the first key any store
  // holds. When no
  // store holds one, a new key is made and kept only with `may_make_key` (a value the
  // user enters replaces every earlier sealed one, so nothing another key could still
  // open is lost). Nothing when no key can be had. Never throws.
  std::optional<std::string> seal(const std::string& value, bool may_make_key) const;
  // The plain value of a protected text, tried with every key the stores hold; nothing
  // when none opens it (the key is elsewhere, the text is damaged, or the Windows form).
  // Never throws, never logs.
  std::optional<std::string> open(const std::string& stored) const;

 private:
  void load_keys_locked() const;

  std::vector<std::shared_ptr<KeyStore>> stores_;
  std::shared_ptr<const ValueSealer> sealer_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  // Every distinct key the stores hold, the sealing key first.
  mutable std::vector<std::vector<unsigned char>> keys_;
};

}  // namespace tavlin
