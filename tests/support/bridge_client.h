// A client of the bridge's loopback transport for tests and benchmarks: calls an operation
// with positional JSON arguments, or sends a raw request with chosen headers and body.
// One client per thread (the underlying connection is not shared).
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/json_text.h"

namespace tavlin::test {

struct BridgeReply {
  int status = 0;     // 0: no answer (the connection failed or was cut)
  ordered_json body;  // the parsed answer, null when it was no JSON
  std::string text;   // the answer as it came
  httplib::Headers headers;
  std::string failure;  // why there was no answer
  bool ok() const { return status == 200; }
};

class BridgeClient {
 public:
  BridgeClient(int port, std::string token);
  // A client of the program whose runtime.json is `runtime`, once it names the bridge
  // (within `seconds`); empty when it never does.
  static std::unique_ptr<BridgeClient> of_runtime(const std::filesystem::path& runtime,
                                                  double seconds = 20);

  // POST /api/<operation> with `args` as the body and the token.
  BridgeReply call(const std::string& operation, const ordered_json& args = ordered_json::array());
  // The same, answering the result; throws std::runtime_error on any other answer.
  ordered_json ok(const std::string& operation, const ordered_json& args = ordered_json::array());

  // A POST with exactly these headers (add the token yourself) and body.
  BridgeReply post(const std::string& path, const std::string& body,
                   const httplib::Headers& headers,
                   const std::string& content_type = "application/json");
  BridgeReply get(const std::string& path, const httplib::Headers& headers = {});

  const std::string& token() const { return token_; }
  int port() const { return port_; }

 private:
  static BridgeReply reply_of(const httplib::Result& r);
  int port_;
  std::string token_;
  httplib::Client client_;
};

}  // namespace tavlin::test
