// The cache client lives for one call (one manifest request, one download):
// within it, the hops of a redirect chain ride a kept connection, but only to
// the host, port and checked address it was dialled for; the next call starts
// with nothing kept. Each test runs a download as the cache service does.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <deque>
#include <map>

#include "https_server.h"
#include "platform/fs.h"
#include "servercache/download.h"

namespace ovk::servercache {
namespace {

const std::string kPayload(256 * 1024, 'p');

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& http = server_.http();
    http.Get("/pkg", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        ranges_.push_back(req.get_header_value("Range"));
      }
      res.set_content(kPayload, "application/zip");
    });
    http.Get("/same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pkg", 302); });
    http.Get("/twice", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/same", 302); });
    http.Get("/to-b", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("https://b.example.test/pkg", 302);
    });
    const std::string file = dir_ / "payload";
    test::writeFile(file, kPayload);
    auto f = platform::openFile(file, platform::OpenMode::Read);
    ASSERT_TRUE(f);
    auto sum = cacheSHA256(*f);
    ASSERT_TRUE(sum);
    sha256_ = *sum;
  }

  // Each lookup of a host takes the next of its answers; the last one stays.
  net::GuardedClientOptions options() {
    auto o = server_.options();
    auto recordLookup = o.resolver;
    o.resolver = [this, recordLookup](const CancelToken& c, const std::string& host,
                                      std::chrono::milliseconds limit) -> Result<std::vector<IPAddress>> {
      (void)recordLookup(c, host, limit);
      std::lock_guard lock(mu_);
      auto& queue = answers_.at(host);
      std::string answer = queue.front();
      if (queue.size() > 1) queue.pop_front();
      return std::vector<IPAddress>{*parseIPAddress(answer)};
    };
    return o;
  }

  // One download call from url into a fresh file (or the given one).
  Status download(const std::string& url, const std::string& path = "") {
    cacheManifest m;
    m.Version = "1.0.0";
    m.Size = static_cast<std::int64_t>(kPayload.size());
    m.URL = url;
    m.SHA256 = sha256_;
    return cacheDownload(
        CancelToken(), path.empty() ? dir_ / ("pkg" + std::to_string(++calls_) + ".zip") : path, m,
        [](const cacheProgress&) {}, options());
  }

  long handshakes() { return SSL_CTX_sess_accept(server_.http().ssl_context()); }

  test::TempDir dir_;
  test::HttpsServer server_;
  std::string sha256_;
  int calls_ = 0;
  std::mutex mu_;
  std::vector<std::string> ranges_;  // the Range header of each package request
  std::map<std::string, std::deque<std::string>> answers_{{"a.example.test", {"203.0.113.10"}},
                                                          {"a.example.test.", {"203.0.113.10"}},
                                                          {"b.example.test", {"203.0.113.10"}}};
};

TEST_F(KeepAliveTest, TheHopsOfARedirectChainRideOneConnection) {
  server_.start();
  ASSERT_TRUE(download("https://a.example.test/twice"));
  EXPECT_EQ(server_.dials(), (std::vector<std::string>{"203.0.113.10:443"}));
  EXPECT_EQ(handshakes(), 1);
  // Every hop still passes the guard's lookup and check.
  EXPECT_EQ(server_.lookups().size(), 3u);

  // The next call keeps nothing of this one.
  ASSERT_TRUE(download("https://a.example.test/twice"));
  EXPECT_EQ(server_.dials().size(), 2u);
  EXPECT_EQ(handshakes(), 2);
}

TEST_F(KeepAliveTest, AHopIsServedOnlyOnAConnectionToItsOwnHostAndAddress) {
  // Another host on the same address: a connection of its own.
  server_.start();
  ASSERT_TRUE(download("https://a.example.test/to-b"));
  EXPECT_EQ(server_.dials(), (std::vector<std::string>{"203.0.113.10:443", "203.0.113.10:443"}));
  EXPECT_EQ(handshakes(), 2);

  // The same name answering another address in the middle of the chain is
  // dialled there; the hop after it, on that same address, rides along.
  answers_["a.example.test"] = {"203.0.113.10", "203.0.113.11"};
  ASSERT_TRUE(download("https://a.example.test/twice"));
  EXPECT_EQ(server_.dials(),
            (std::vector<std::string>{"203.0.113.10:443", "203.0.113.10:443", "203.0.113.10:443", "203.0.113.11:443"}));
}

TEST_F(KeepAliveTest, AConnectionThePeerClosedIsDialledAgainThroughTheGuard) {
  server_.http().set_keep_alive_max_count(1);  // the server ends each connection after one answer
  server_.start();
  ASSERT_TRUE(download("https://a.example.test/twice"));
  EXPECT_EQ(server_.dials().size(), 3u);
  EXPECT_EQ(server_.lookups().size(), 3u);
}

TEST_F(KeepAliveTest, ANameWithATrailingDotIsPinnedAndKeptAlike) {
  server_.start();
  ASSERT_TRUE(download("https://a.example.test./twice"));
  EXPECT_EQ(server_.dials().size(), 1u);
  EXPECT_EQ(handshakes(), 1);
}

// A resumed download asks for the rest through the redirects, on the one
// connection, and ends with the whole package.
TEST_F(KeepAliveTest, AResumedDownloadFollowsItsRedirectsOnTheKeptConnection) {
  server_.start();
  const std::string path = dir_ / "partial.zip";
  const std::size_t have = kPayload.size() / 3;
  test::writeFile(path, kPayload.substr(0, have));
  ASSERT_TRUE(download("https://a.example.test/twice", path));
  EXPECT_EQ(test::readFile(path), kPayload);
  EXPECT_EQ(ranges_, (std::vector<std::string>{"bytes=" + std::to_string(have) + "-"}));
  EXPECT_EQ(server_.dials().size(), 1u);
  EXPECT_EQ(handshakes(), 1);
}

}  // namespace
}  // namespace ovk::servercache
