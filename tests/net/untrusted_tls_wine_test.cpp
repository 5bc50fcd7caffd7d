// WinHTTP refuses an HTTPS server whose certificate the Windows store does not vouch for,
// before the request is sent. The server is Debian's openssl on the Linux side of Wine,
// started by untrusted_tls_server, which writes its address to TAVLIN_TLS_URL_FILE.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "net/http_client.h"

namespace tavlin {
namespace {

TEST(HttpClientTls, AnUntrustedCertificateIsRefusedBeforeTheRequestIsSent) {
  std::ifstream in(TAVLIN_TLS_URL_FILE);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string url = ss.str();
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << "no server address in " TAVLIN_TLS_URL_FILE;
  const auto client = make_http_client();
  try {
    (void)client->get({url, {}}, 5.0);
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const TransportError& e) {
    EXPECT_FALSE(e.sent());
    // Windows says ERROR_WINHTTP_SECURE_FAILURE with the certificate's fault; Wine 8 checks
    // the chain too ("cert verify failed: 12045", an invalid CA, in its winhttp trace) but
    // then reports ERROR_WINHTTP_SECURE_CHANNEL_ERROR.
    EXPECT_EQ(std::string(e.what()).rfind("SSL ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace tavlin
