// HTTPS through the system's client refuses a server whose certificate no trusted root
// vouches for, before the request is sent.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "net/http_client.h"
#include "support/tls_server.h"

namespace tavlin {
namespace {

TEST(HttpClientTls, AnUntrustedCertificateIsRefusedBeforeTheRequestIsSent) {
  test::UntrustedTlsServer server;
  const auto client = make_http_client();
  try {
    (void)client->get({server.url(), {}}, 5.0);
    ADD_FAILURE() << "a self-signed certificate was accepted";
  } catch (const TransportError& e) {
    EXPECT_FALSE(e.sent());
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tavlin
