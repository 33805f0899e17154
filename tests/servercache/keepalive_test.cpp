// The cache client keeps the connections of one call alive, but only ever
// reuses one for a request whose host, port and checked address are those
// it was dialled for.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <map>

#include "https_server.h"

namespace ovk::servercache {
namespace {

// The body read to its end, as the manifest and the download do.
std::string fetch(net::HTTPClient& client, const std::string& url) {
  CancelToken cancel;
  auto resp = client.get(cancel, net::Request{url, {}});
  EXPECT_TRUE(resp) << resp.error().message;
  if (!resp) return {};
  std::string body;
  char buf[4096];
  for (;;) {
    auto n = resp->body->read(buf, sizeof buf);
    EXPECT_TRUE(n) << n.error().message;
    if (!n || *n == 0) break;
    body.append(buf, *n);
  }
  return body;
}

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.http().Get("/m", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  }
  // The test hosts answer what answers_ says at the moment of the lookup.
  net::GuardedClientOptions options() {
    auto o = server_.options();
    auto recordLookup = o.resolver;
    o.resolver = [this, recordLookup](const CancelToken& c,
                                      const std::string& host) -> Result<std::vector<net::IPAddress>> {
      (void)recordLookup(c, host);
      return std::vector<net::IPAddress>{*net::parseIPAddress(answers_.at(host))};
    };
    return o;
  }
  long handshakes() { return SSL_CTX_sess_accept(server_.http().ssl_context()); }

  test::HttpsServer server_;
  std::map<std::string, std::string> answers_{{"a.example.test", "203.0.113.10"},
                                              {"b.example.test", "203.0.113.10"}};
};

TEST_F(KeepAliveTest, ReusesAConnectionOnlyForTheAddressItWasDialledTo) {
  server_.start();
  auto client = cacheHTTPClient(kManifestTimeout, options());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fetch(*client, "https://a.example.test/m"), "ok");
  EXPECT_EQ(server_.dials().size(), 1u);
  EXPECT_EQ(handshakes(), 1);
  // Every request still passes the guard's lookup and check.
  EXPECT_EQ(server_.lookups().size(), 4u);

  // The same name now answering another address is never served on the kept
  // connection; back on the first address, the kept one serves again.
  answers_["a.example.test"] = "203.0.113.11";
  EXPECT_EQ(fetch(*client, "https://a.example.test/m"), "ok");
  answers_["a.example.test"] = "203.0.113.10";
  EXPECT_EQ(fetch(*client, "https://a.example.test/m"), "ok");
  // Another host on the same address has a connection of its own.
  EXPECT_EQ(fetch(*client, "https://b.example.test/m"), "ok");
  EXPECT_EQ(server_.dials(), (std::vector<std::string>{"203.0.113.10:443", "203.0.113.11:443", "203.0.113.10:443"}));
  EXPECT_EQ(handshakes(), 3);

  // A second call shares nothing with the first.
  auto other = cacheHTTPClient(kManifestTimeout, options());
  EXPECT_EQ(fetch(*other, "https://a.example.test/m"), "ok");
  EXPECT_EQ(server_.dials().size(), 4u);
  std::printf("requests 8, dials %zu, TLS handshakes %ld\n", server_.dials().size(), handshakes());
}

TEST_F(KeepAliveTest, AConnectionThePeerClosedIsDialledAgainThroughTheGuard) {
  server_.http().set_keep_alive_max_count(2);  // the server ends each connection after two requests
  server_.start();
  auto client = cacheHTTPClient(kManifestTimeout, options());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fetch(*client, "https://a.example.test/m"), "ok");
  EXPECT_EQ(server_.dials().size(), 3u);
  EXPECT_EQ(handshakes(), 3);
}

TEST_F(KeepAliveTest, ANameWithATrailingDotIsPinnedAndKeptAlike) {
  answers_["a.example.test."] = "203.0.113.10";
  server_.start();
  auto client = cacheHTTPClient(kManifestTimeout, options());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(*client, "https://a.example.test./m"), "ok");
  EXPECT_EQ(server_.dials().size(), 1u);
  EXPECT_EQ(handshakes(), 1);
}

}  // namespace
}  // namespace ovk::servercache
