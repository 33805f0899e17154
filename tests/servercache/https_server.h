// A real HTTPS server on 127.0.0.1 (cpp-httplib, certificate from a test CA
// made at test time), plus the client seams that let the launcher's guarded
// client reach it: a resolver that answers a public-looking address for the
// test's host names and a dialer that connects that address to the loopback
// port. No traffic ever leaves the machine.
#pragma once
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/net.h"
#include "servercache/cache_client.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace ovk::test {

inline const std::vector<std::string> kTestHosts = {"cdn.example.test", "a.example.test", "b.example.test",
                                                    "mirror.example.test"};

class HttpsServer {
 public:
  HttpsServer() {
    const CertFiles cert = pki_.issue("server", kTestHosts);
    server_ = std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
  }
  ~HttpsServer() { stop(); }

  httplib::SSLServer& http() { return *server_; }

  // Call after the routes are in place.
  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  const TestPKI& pki() const { return pki_; }

  // Client options reaching this server: every test host resolves to the
  // documentation address 203.0.113.10 and the dialer carries that address
  // to the loopback port. Dials are recorded.
  net::GuardedClientOptions options() {
    net::GuardedClientOptions o;
    o.caFile = pki_.caFile();
    o.resolver = [this](const CancelToken&, const std::string& host,
                        std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
      {
        std::lock_guard lock(mu_);
        lookups_.push_back(host);
      }
      return std::vector<IPAddress>{*parseIPAddress("203.0.113.10")};
    };
    o.dialer = [this](const CancelToken& cancel, const net::DialTarget& t,
                      std::chrono::milliseconds limit) -> Result<platform::Socket> {
      {
        std::lock_guard lock(mu_);
        dials_.push_back(t.text);
      }
      return platform::dialTCP(*parseIPAddress("127.0.0.1"), static_cast<std::uint16_t>(port_), limit,
                               [&cancel] { return cancel.canceled(); });
    };
    return o;
  }
  std::vector<std::string> lookups() {
    std::lock_guard lock(mu_);
    return lookups_;
  }
  std::vector<std::string> dials() {
    std::lock_guard lock(mu_);
    return dials_;
  }

 private:
  TempDir dir_;
  TestPKI pki_{dir_.path()};
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> lookups_;
  std::vector<std::string> dials_;
};

// httplib answers Range requests on its own; tests that play a server with
// its own idea of ranges switch that off for the request at hand.
// Percent-encodes a value for a query string.
inline std::string queryEscape(std::string_view s) { return percentEncode(s); }

inline void ignoreRangeHandling(const httplib::Request& req) { const_cast<httplib::Request&>(req).ranges.clear(); }

}  // namespace ovk::test
