// The configuration's cookies on Windows, sealed by DPAPI in the "dpapi:" form: a file that
// the earlier Windows program wrote (Base64 of CryptProtectData's bytes) opens, and what is
// written back is that form again, which the system alone opens.
#include <gtest/gtest.h>
#include <sodium.h>
#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include <cstring>
#include <string>

#include "config/app_config.h"
#include "config/secure_store.h"
#include "platform/windows/dpapi_sealer.h"

namespace tavlin {
namespace {

// The stored text as the earlier program made it: the system's bytes, standard Base64.
std::string earlier_form(const std::string& value) {
  DATA_BLOB in{static_cast<DWORD>(value.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
  DATA_BLOB out{};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 1, &out));
  std::string b64(sodium_base64_ENCODED_LEN(out.cbData, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), out.pbData, out.cbData, sodium_base64_VARIANT_ORIGINAL);
  LocalFree(out.pbData);
  b64.resize(std::strlen(b64.c_str()));
  return "dpapi:" + b64;
}

std::string system_open(const std::string& stored) {
  std::vector<unsigned char> bytes(stored.size());
  std::size_t len = 0;
  EXPECT_EQ(stored.rfind("dpapi:", 0), 0u);
  EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), stored.data() + 6, stored.size() - 6,
                              nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  DATA_BLOB in{static_cast<DWORD>(len), bytes.data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 1, &out)) return "<no abre>";
  std::string value(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return value;
}

TEST(DpapiConfiguration, TheEarlierProgramsCookiesOpenAndAreWrittenBackInTheirForm) {
  const SecureStore secure({}, std::make_shared<win32::DpapiSealer>());
  ordered_json record = ordered_json::object();
  record["timeline_auth_token"] = earlier_form("auth-ñandú-🚀");
  record["timeline_ct0"] = earlier_form("ct0-123");
  const AppConfig c = AppConfig::from_dict(record, secure);
  EXPECT_EQ(c.timeline_auth_token.value, "auth-ñandú-🚀");
  EXPECT_EQ(c.timeline_ct0.value, "ct0-123");

  const ordered_json written = c.to_dict();
  EXPECT_EQ(system_open(written["timeline_auth_token"].get<std::string>()), "auth-ñandú-🚀");
  EXPECT_EQ(system_open(written["timeline_ct0"].get<std::string>()), "ct0-123");
}

TEST(DpapiConfiguration, APlainCookieOfAnOlderFileIsSealedAndAnEnteredOneToo) {
  const SecureStore secure({}, std::make_shared<win32::DpapiSealer>());
  ordered_json record = ordered_json::object();
  record["timeline_auth_token"] = "plano-viejo";
  const AppConfig c = AppConfig::from_dict(record, secure);
  EXPECT_EQ(c.timeline_auth_token.value, "plano-viejo");
  const std::string stored = c.to_dict()["timeline_auth_token"].get<std::string>();
  EXPECT_EQ(stored.find("plano-viejo"), std::string::npos);
  EXPECT_EQ(system_open(stored), "plano-viejo");

  const auto entered = SessionCookie::entered("  nuevo  ", secure);
  ASSERT_TRUE(entered.has_value());
  EXPECT_EQ(entered->value, "nuevo");
  EXPECT_EQ(system_open(entered->stored), "nuevo");
}

}  // namespace
}  // namespace tavlin
