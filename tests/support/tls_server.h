// An HTTPS server on 127.0.0.1 whose certificate (made at test time with Debian's openssl)
// no trusted root vouches for: clients must refuse it. Answers "/" with "secret".
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

// The constructor makes the certificate, loads it, sets the route, binds the port and only then
// starts the listening thread. It returns once the server runs, so a client can connect at once.
class UntrustedTlsServer {
 public:
  UntrustedTlsServer() {
    const auto cert = (dir_ / "cert.pem").string();
    const auto key = (dir_ / "key.pem").string();
    // -nodes leaves the key without a passphrase, so the server can load it unattended.
    const auto made = run_command(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout " +
        shell_quote(key) + " -out " + shell_quote(cert) + " 2>/dev/null");
    if (made.exit_code != 0) throw std::runtime_error("openssl could not make a certificate");
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server_->is_valid()) throw std::runtime_error("the TLS server did not start");
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The port is already bound here, so url() does not depend on how far the thread has got.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~UntrustedTlsServer() {
    // stop() ends listen_after_bind(), which lets join() return.
    server_->stop();
    thread_.join();
  }
  UntrustedTlsServer(const UntrustedTlsServer&) = delete;
  UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Declared before the server, so the certificate files are deleted after it is destroyed.
  TempDir dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tavlin::test
