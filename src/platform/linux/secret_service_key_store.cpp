/*
 * Keeps one key in the Secret Service as base64 text, because a libsecret password is a C string
 * and raw key bytes may contain zeros. Saving and loading find the same item through a shared
 * schema and purpose attribute, and both give up before calling libsecret when no session bus
 * address is set.
 */
#include "platform/linux/secret_service_key_store.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/base64.h"
#include "base/logging.h"
#include "platform/linux/glib_refs.h"

namespace tavlin {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.tavlin.SealingKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

constexpr const char* PURPOSE = "cookies";

// Without a session bus libsecret would try to start one through X11, which can hang.
bool has_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

// Wipes the password's memory before releasing it, which a plain g_free would not do.
struct secret_free {
  void operator()(gchar* p) const { secret_password_free(p); }
};

}  // namespace

KeyStore::status SecretServiceKeyStore::load(std::vector<unsigned char>& key) {
  if (!has_session_bus()) return status::unavailable;
  GError* raw_error = nullptr;
  std::unique_ptr<gchar, secret_free> pw(
      secret_password_lookup_sync(schema(), nullptr, &raw_error, "purpose", PURPOSE, nullptr));
  glib::Error error(raw_error);
  // Must come before the null test: a failed lookup also returns null, and only a null without an
  // error means that no key is stored.
  if (error) return status::unavailable;
  if (!pw) return status::missing;
  auto bin = base64::decode(pw.get());
  // Text that does not decode, or decodes to another length, counts as no key, and the caller's
  // `key` stays untouched.
  if (!bin || bin->size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return status::missing;
  key = std::move(*bin);
  return status::found;
}

bool SecretServiceKeyStore::store(const std::vector<unsigned char>& key) {
  if (!has_session_bus()) return false;
  std::string b64 = base64::encode(key);
  GError* raw_error = nullptr;
  const gboolean ok =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tavlin: clave de cookies",
                                 b64.c_str(), nullptr, &raw_error, "purpose", PURPOSE, nullptr);
  glib::Error error(raw_error);
  // The base64 text is as secret as the key, so this copy is wiped once libsecret has finished
  // with it.
  sodium_memzero(b64.data(), b64.size());
  if (error)
    logging::get("secure")->warn("El Secret Service no guardó la clave: {}", error->message);
  return ok != FALSE && !error;
}

}  // namespace tavlin
