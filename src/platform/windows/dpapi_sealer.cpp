/*
 * Turns a secret into a marked text that can be stored, and back. seal() encrypts with DPAPI,
 * encodes the result in Base64 and puts the mark in front; open() checks the mark, decodes,
 * decrypts and repairs the UTF-8. Both return nothing on failure instead of throwing standard
 * exceptions, so callers have one case to handle. Buffers allocated by the system pass through
 * take(), which copies and frees them.
 */
#include "platform/windows/dpapi_sealer.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include "base/logging.h"
#include "base/utf8.h"
#include "platform/windows/handle.h"

namespace tavlin::win32 {
namespace {

logging::Logger log() {
  return logging::get("secure");
}

// Releases what the system returned, wiped first when it is a secret.
struct LocalFreer {
  // Number of bytes to wipe before the release; 0 frees without wiping.
  DWORD wipe = 0;
  void operator()(BYTE* p) const {
    if (wipe != 0) sodium_memzero(p, wipe);
    LocalFree(p);
  }
};

// Copies what the system returned and releases its buffer, however the copy ends.
std::vector<unsigned char> take(DATA_BLOB& out, bool secret) {
  std::unique_ptr<BYTE, LocalFreer> owned(out.pbData, LocalFreer{secret ? out.cbData : 0});
  return std::vector<unsigned char>(out.pbData, out.pbData + out.cbData);
}

// Borrows the memory without copying it, so the source must outlive the system call that uses the
// blob.
DATA_BLOB blob_of(const void* data, std::size_t size) {
  DATA_BLOB in{};
  in.cbData = static_cast<DWORD>(size);
  in.pbData = static_cast<BYTE*>(const_cast<void*>(data));  // the system only reads it
  return in;
}

std::string to_base64(const std::vector<unsigned char>& bytes) {
  // The computed length counts the terminating zero: 5 bytes need 8 characters, so 9 are reserved,
  // and the resize below cuts the string back to 8.
  std::string b64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  return b64;
}

// Characters outside the alphabet are skipped, as the form's earlier readers did; wrong
// padding fails.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
        c == '/' || c == '=') {
      kept += c;
    }
  }
  // Decoding never yields more bytes than there are characters (4 give at most 3), so this is
  // always room enough; len then sets the real size.
  std::vector<unsigned char> bytes(kept.size());
  std::size_t len = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, the decoder does not itself reject characters left over
  // after the padding. "QQ==QQ==" stops after the first four, and the comparison with the end
  // turns that into a failure.
  if (sodium_base642bin(bytes.data(), bytes.size(), kept.data(), kept.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != kept.data() + kept.size()) {
    return std::nullopt;
  }
  bytes.resize(len);
  return bytes;
}

}  // namespace

std::optional<std::string> DpapiSealer::seal(const std::string& value) const {
  // An empty value has nothing to protect and gets no sealed form.
  if (value.empty()) return std::nullopt;
  try {
    DATA_BLOB in = blob_of(value.data(), value.size());
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
      log()->warn("DPAPI CryptProtectData falló ({}) — el valor sensible no se guarda.",
                  error_text(GetLastError()));
      return std::nullopt;
    }
    // This output is already encrypted, so its buffer is released without wiping.
    return std::string(DPAPI_FORM_MARK) + to_base64(take(out, false));
  } catch (const std::exception& e) {
    log()->warn("No se pudo cifrar un valor sensible: {}", e.what());
    return std::nullopt;
  }
}

std::optional<std::string> DpapiSealer::open(const std::string& stored) const {
  // A search from the end limited to position 0 is a prefix test; text without the mark is refused
  // before any decoding.
  if (stored.rfind(DPAPI_FORM_MARK, 0) != 0) return std::nullopt;
  try {
    const auto bytes = from_base64(std::string_view(stored).substr(DPAPI_FORM_MARK.size()));
    if (!bytes) return std::nullopt;
    DATA_BLOB in = blob_of(bytes->data(), bytes->size());
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
      return std::nullopt;  // another account or machine, or damaged: no message
    }
    // The system's buffer now holds the secret in the clear, so it is wiped before it is freed.
    auto plain = take(out, true);
    std::string value =
        utf8::repair(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    // Clears the working copy, with a call the compiler may not optimize away. The returned string
    // still holds the secret and is the caller's to handle.
    sodium_memzero(plain.data(), plain.size());
    return value;
  } catch (const std::exception& e) {
    log()->warn("No se pudo descifrar un valor sensible: {}", e.what());
    return std::nullopt;
  }
}

}  // namespace tavlin::win32
