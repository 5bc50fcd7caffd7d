// The system's HTTP client, as the program uses it, for tests that reach loopback servers
// through the X reads, the updater or the bridge. The test links tavlin_net.
#pragma once

#include <memory>

#include "net/http_client.h"

namespace tavlin::test {

inline const HttpClient& http() {
  static const std::unique_ptr<HttpClient> client = make_http_client();
  return *client;
}

}  // namespace tavlin::test
