/*
 * Sends HTTP requests to a server on the loopback address and turns each outcome into a
 * BridgeReply. Operation calls go through the raw post, and both raw verbs share one conversion,
 * so a failed connection comes back as data. The checked call turns any status but 200 into an
 * exception, a lost connection's 0 included.
 */
#include "support/bridge_client.h"

#include <stdexcept>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

BridgeClient::BridgeClient(int port, std::string token)
    : port_(port), token_(std::move(token)), client_("127.0.0.1", port) {
  client_.set_keep_alive(true);
  client_.set_read_timeout(30, 0);
  client_.set_write_timeout(30, 0);
  client_.set_tcp_nodelay(true);
}

std::unique_ptr<BridgeClient> BridgeClient::of_runtime(const std::filesystem::path& runtime,
                                                       double seconds) {
  if (!wait_for_file(runtime, "\"token\"", seconds)) return nullptr;
  const auto info = parse_json(read_file(runtime));
  // A missing key throws here, so a null result means the wait ran out.
  return std::make_unique<BridgeClient>(info.at("port").get<int>(),
                                        info.at("token").get<std::string>());
}

BridgeReply BridgeClient::reply_of(const httplib::Result& r) {
  BridgeReply out;
  // Without a response there is nothing to dereference; status keeps its 0.
  if (!r) {
    out.failure = httplib::to_string(r.error());
    return out;
  }
  out.status = r->status;
  out.text = r->body;
  out.headers = r->headers;
  try {
    out.body = parse_json(r->body);
  } catch (const std::exception&) {
    // Text that is not JSON is no transport failure: a plain-text 404 keeps its status and text,
    // with a null body.
    out.body = nullptr;
  }
  return out;
}

BridgeReply BridgeClient::call(const std::string& operation, const ordered_json& args) {
  // With no arguments given, the body is "[]".
  return post("/api/" + operation, args.dump(), {{"X-Tavlin-Token", token_}});
}

ordered_json BridgeClient::ok(const std::string& operation, const ordered_json& args) {
  BridgeReply r = call(operation, args);
  if (!r.ok()) {
    throw std::runtime_error(operation + " answered " + std::to_string(r.status) + ": " + r.text);
  }
  return r.body;
}

BridgeReply BridgeClient::post(const std::string& path, const std::string& body,
                               const httplib::Headers& headers, const std::string& content_type) {
  return reply_of(client_.Post(path.c_str(), headers, body, content_type.c_str()));
}

BridgeReply BridgeClient::get(const std::string& path, const httplib::Headers& headers) {
  return reply_of(client_.Get(path.c_str(), headers));
}

}  // namespace tavlin::test
