#include "config/secure_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/logging.h"
#include "base/utf8.h"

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
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? status::missing : status::unavailable;
  struct stat st {};
  std::vector<unsigned char> buf(KEY_BYTES + 1);
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid()) {
    // Keep the key the user's alone even when something widened its access.
    if ((st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
    n = ::read(fd, buf.data(), buf.size());
  }
  ::close(fd);
  if (n != static_cast<ssize_t>(KEY_BYTES)) return status::unavailable;
  buf.resize(KEY_BYTES);
  key = std::move(buf);
  return status::found;
}

bool FileKeyStore::store(const std::vector<unsigned char>& key) {
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool ok =
      ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) ::unlink(file_.c_str());
  return ok;
}

// ---- SecureStore -----------------------------------------------------------

SecureStore::SecureStore(std::vector<std::shared_ptr<KeyStore>> stores)
    : stores_(std::move(stores)) {}

SecureStore::~SecureStore() {
  if (!key_.empty()) sodium_memzero(key_.data(), key_.size());
}

const std::vector<unsigned char>* SecureStore::key() const {
  std::call_once(resolved_, [this] {
    if (stores_.empty() || sodium_init() < 0) return;
    // A key already kept anywhere wins, so values sealed earlier keep opening.
    for (const auto& s : stores_) {
      std::vector<unsigned char> k;
      if (s->load(k) == KeyStore::status::found) {
        key_ = std::move(k);
        have_key_ = true;
        return;
      }
    }
    std::vector<unsigned char> fresh(KEY_BYTES);
    crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
    for (const auto& s : stores_) {
      if (s->store(fresh)) {
        log()->info("Clave de cifrado nueva guardada en {}", s->name());
        key_ = std::move(fresh);
        have_key_ = true;
        return;
      }
    }
  });
  return have_key_ ? &key_ : nullptr;
}

bool SecureStore::available() const {
  return key() != nullptr;
}

std::string SecureStore::encrypt(const std::string& value) const {
  if (value.empty() || starts_with(value, DPAPI_MARK) || starts_with(value, SEALED_MARK)) {
    return value;
  }
  try {
    const std::vector<unsigned char>* k = key();
    if (k == nullptr) {
      std::call_once(warned_plain_, [] {
        log()->warn(
            "No se pudo cifrar un valor sensible: no hay almacén de claves disponible — el valor "
            "queda sin cifrar en disco.");
      });
      return value;
    }
    std::vector<unsigned char> sealed(NONCE_BYTES + value.size() + TAG_BYTES);
    randombytes_buf(sealed.data(), NONCE_BYTES);
    unsigned long long clen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data() + NONCE_BYTES, &clen,
            reinterpret_cast<const unsigned char*>(value.data()), value.size(),
            reinterpret_cast<const unsigned char*>(AD), std::strlen(AD), nullptr, sealed.data(),
            k->data()) != 0) {
      throw std::runtime_error("crypto_aead_xchacha20poly1305_ietf_encrypt");
    }
    sealed.resize(NONCE_BYTES + clen);
    std::string b64(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    return std::string(SEALED_MARK) + b64;
  } catch (const std::exception& e) {
    log()->warn("No se pudo cifrar un valor sensible: {}", e.what());
    return value;
  }
}

std::string SecureStore::decrypt(const std::string& stored) const {
  if (starts_with(stored, DPAPI_MARK)) return std::string();  // bound to a Windows account
  if (!starts_with(stored, SEALED_MARK)) return stored;
  try {
    const std::vector<unsigned char>* k = key();
    if (k == nullptr) return std::string();
    const std::string b64 = stored.substr(std::strlen(SEALED_MARK));
    std::vector<unsigned char> sealed(b64.size());
    std::size_t len = 0;
    // Characters outside the alphabet are skipped; bad padding fails.
    if (sodium_base642bin(sealed.data(), sealed.size(), b64.c_str(), b64.size(), " \t\r\n", &len,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
      throw std::runtime_error("Base64 inválido");
    }
    if (len < NONCE_BYTES + TAG_BYTES) return std::string();
    std::vector<unsigned char> plain(len - NONCE_BYTES - TAG_BYTES);
    unsigned long long plen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &plen, nullptr, sealed.data() + NONCE_BYTES, len - NONCE_BYTES,
            reinterpret_cast<const unsigned char*>(AD), std::strlen(AD), sealed.data(),
            k->data()) != 0) {
      return std::string();  // another key or damaged: no message, like a foreign account
    }
    return utf8::repair(std::string(reinterpret_cast<const char*>(plain.data()), plen));
  } catch (const std::exception& e) {
    log()->warn("No se pudo descifrar un valor sensible: {}", e.what());
    return std::string();
  }
}

}  // namespace tavlin
