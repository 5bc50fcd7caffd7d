// Signed update archives for tests: an Ed25519 key pair that signs in the published form,
// Base64 as the updater reads it, and ZIP archives written by libzip. The self-update tests
// and the crash-consistency test build what they serve with these.
#pragma once

#include <sodium.h>
#include <zip.h>

#include <string>
#include <vector>

namespace tavlin::test {

// Standard Base64 with padding.
std::string base64(const std::string& bytes);

struct KeyPair {
  KeyPair();
  std::string public_b64() const;
  std::string raw_signature(const std::string& message) const;
  // The published form: Base64 and a line end.
  std::string signature(const std::string& message) const;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

struct Entry {
  std::string name;
  std::string content;
  bool link = false;  // a Unix symbolic link whose target is `content`
  zip_int32_t method = ZIP_CM_DEFLATE;
};

// An archive as libzip writes it.
std::string build_zip(const std::vector<Entry>& entries);

}  // namespace tavlin::test
