// An HTTPS server in the test process on 127.0.0.1, reached by the client
// under a public-looking name through its connect-to option.
#pragma once
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "test_pki.h"

namespace ovk::testing {

class TestHTTPSServer {
 public:
  explicit TestHTTPSServer(const test::CertFiles& cert) : server_(cert.cert.c_str(), cert.key.c_str()) {}
  ~TestHTTPSServer() { stop(); }
  TestHTTPSServer(const TestHTTPSServer&) = delete;
  TestHTTPSServer& operator=(const TestHTTPSServer&) = delete;

  httplib::SSLServer& http() { return server_; }

  void start() {
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  // libcurl connect-to entry sending host:443 here.
  std::string connectTo(const std::string& host) const { return host + ":443:127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace ovk::testing
