/*
 * Makes the keys, signatures and archives of a test update with libsodium and libzip. A KeyPair
 * draws a fresh pair when constructed and signs any bytes with it, detached from the message.
 * build_zip writes its archive to a temporary folder and answers the file's bytes, ready to be
 * signed.
 */
#include "support/signed_archive.h"

#include <span>
#include <stdexcept>

#include "base/base64.h"
#include "base/paths.h"
#include "support/temp_dir.h"

namespace tavlin::test {

std::string base64(const std::string& bytes) {
  return base64::encode(
      std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

KeyPair::KeyPair() {
  // A repeated sodium_init answers 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  crypto_sign_keypair(pk, sk);
}

std::string KeyPair::public_b64() const {
  return base64(std::string(reinterpret_cast<const char*>(pk), sizeof pk));
}

std::string KeyPair::raw_signature(const std::string& message) const {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk);
  return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
}

std::string KeyPair::signature(const std::string& message) const {
  return base64(raw_signature(message)) + "\n";
}

std::string build_zip(const std::vector<Entry>& entries) {
  TempDir tmp;
  const std::filesystem::path file = tmp / "a.zip";
  int err = 0;
  // libzip takes UTF-8 names, on Windows as well.
  zip_t* za = zip_open(path_text(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) throw std::runtime_error("zip_open");
  for (const Entry& e : entries) {
    // The 0 leaves the buffer with the caller: libzip reads it as late as zip_close, so `entries`
    // must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    const zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (i < 0) throw std::runtime_error("zip_file_add " + e.name);
    const auto index = static_cast<zip_uint64_t>(i);
    zip_set_file_compression(za, index, e.method, 0);
    // The Unix mode sits in the upper 16 bits: 0120000 marks a symbolic link, 0777 its
    // permissions.
    if (e.link) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  // The archive is written only here, so reading the file has to come after.
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  return read_file(file);
}

}  // namespace tavlin::test
