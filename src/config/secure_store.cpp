#include "config/secure_store.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/base64.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "platform/private_file.h"

namespace tavlin {
namespace {

constexpr std::size_t KEY_BYTES = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TAG_BYTES = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Binds a sealed value to its purpose: a sealed text from elsewhere does not open here.
constexpr const char* AD = "tavlin:cookie:v1";

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

logging::Logger log() {
  return logging::get("secure");
}

}  // namespace

// ---- FileKeyStore ----------------------------------------------------------

KeyStore::status FileKeyStore::load(std::vector<unsigned char>& key) {
  // Another user's file is refused, and one open to others is narrowed to its owner.
  private_read read = read_private_file(file_, KEY_BYTES);
  if (read.error == std::errc::no_such_file_or_directory) return status::missing;
  const bool ok = !read.error && read.text.size() == KEY_BYTES;
  if (ok) key.assign(read.text.begin(), read.text.end());
  sodium_memzero(read.text.data(), read.text.size());
  return ok ? status::found : status::unavailable;
}

bool FileKeyStore::store(const std::vector<unsigned char>& key) {
  // A key already there is never replaced: values sealed with it would no longer open.
  const std::string_view text(reinterpret_cast<const char*>(key.data()), key.size());
  return !write_private_file(file_, text, existing_file::keep);
}

// ---- SecureStore -----------------------------------------------------------

SecureStore::SecureStore(std::vector<std::shared_ptr<KeyStore>> stores,
                         std::shared_ptr<const ValueSealer> sealer)
    : stores_(std::move(stores)), sealer_(std::move(sealer)) {}

SecureStore::~SecureStore() {
  for (auto& k : keys_) sodium_memzero(k.data(), k.size());
}

bool SecureStore::is_protected(const std::string& stored) {
  return starts_with(stored, SEALED_MARK) || starts_with(stored, DPAPI_MARK);
}

void SecureStore::load_keys_locked() const {
  if (loaded_) return;
  loaded_ = true;
  if (sodium_init() < 0) return;
  // Every store is asked: a value sealed by a run that reached only one of them (a shell
  // without a session bus) still opens in a run that reaches both.
  for (const auto& s : stores_) {
    std::vector<unsigned char> k;
    if (s->load(k) != KeyStore::status::found) continue;
    if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) {
      keys_.push_back(std::move(k));
    } else {
      sodium_memzero(k.data(), k.size());
    }
  }
}

std::optional<std::string> SecureStore::seal(const std::string& value, bool may_make_key) const {
  // The system's protection needs no key of ours; when it fails nothing is stored.
  if (sealer_) return value.empty() ? std::nullopt : sealer_->seal(value);
  try {
    const std::lock_guard lock(mutex_);
    load_keys_locked();
    if (keys_.empty() && may_make_key && sodium_init() >= 0) {
      std::vector<unsigned char> fresh(KEY_BYTES);
      crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
      for (const auto& s : stores_) {
        if (s->store(fresh)) {
          log()->info("Clave de cifrado nueva guardada en {}", s->name());
          keys_.push_back(std::move(fresh));
          break;
        }
      }
      if (keys_.empty()) {
        sodium_memzero(fresh.data(), fresh.size());
        log()->warn("No se pudo guardar una clave de cifrado en ningún almacén de claves");
      }
    }
    if (keys_.empty()) return std::nullopt;
    const std::vector<unsigned char>& k = keys_.front();
    std::vector<unsigned char> sealed(NONCE_BYTES + value.size() + TAG_BYTES);
    randombytes_buf(sealed.data(), NONCE_BYTES);
    unsigned long long clen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data() + NONCE_BYTES, &clen,
            reinterpret_cast<const unsigned char*>(value.data()), value.size(),
            reinterpret_cast<const unsigned char*>(AD), std::strlen(AD), nullptr, sealed.data(),
            k.data()) != 0) {
      return std::nullopt;
    }
    sealed.resize(NONCE_BYTES + clen);
    return std::string(SEALED_MARK) + base64::encode(sealed);
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory: nothing to store rather than a plain value
  }
}

std::optional<std::string> SecureStore::open(const std::string& stored) const {
  if (sealer_ && stored.rfind(sealer_->mark(), 0) == 0) return sealer_->open(stored);
  if (!starts_with(stored, SEALED_MARK)) return std::nullopt;  // the Windows form, or plain
  try {
    const std::lock_guard lock(mutex_);
    load_keys_locked();
    if (keys_.empty()) return std::nullopt;
    // White space in the value is skipped; any other stray character or bad padding fails.
    const auto decoded =
        base64::decode(std::string_view(stored).substr(std::strlen(SEALED_MARK)), " \t\r\n");
    if (!decoded || decoded->size() < NONCE_BYTES + TAG_BYTES) return std::nullopt;
    const std::vector<unsigned char>& sealed = *decoded;
    const std::size_t len = sealed.size();
    std::vector<unsigned char> plain(len - NONCE_BYTES - TAG_BYTES);
    for (const auto& k : keys_) {
      unsigned long long plen = 0;
      if (crypto_aead_xchacha20poly1305_ietf_decrypt(
              plain.data(), &plen, nullptr, sealed.data() + NONCE_BYTES, len - NONCE_BYTES,
              reinterpret_cast<const unsigned char*>(AD), std::strlen(AD), sealed.data(),
              k.data()) == 0) {
        return utf8::repair(std::string(reinterpret_cast<const char*>(plain.data()), plen));
      }
    }
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tavlin
