// The launcher's real client against a local HTTPS server: the configuration
// load, status polls and Discord counts of one service share warm connections
// instead of paying a TLS handshake per request.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "community/default_config.h"
#include "community/network_service.h"
#include "fakes.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "test_server.h"

namespace ovk::community {
namespace {

using nlohmann::json;

const std::string kConfigHost = "config.orvanel-test.id";
const std::string kInvite = "Orvanel-1";

std::string hostOf(const std::string& url) {
  auto start = url.find("://") + 3;
  return url.substr(start, url.find('/', start) - start);
}

std::string pathOf(const std::string& url) { return url.substr(url.find('/', url.find("://") + 3)); }

// One server for the configuration, status and Discord hosts; the slow
// configuration keeps the first load busy while the first poll runs.
class KeepAlive : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& http = server_.http();
    http.set_keep_alive_max_count(1000);
    http.Get("/launcher-config.json", [this](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(configDelay_);
      res.set_content(R"({"serverName":"Senmire"})", "application/json");
    });
    http.Get(pathOf(statusURL()), [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ts":1765800000,"server":{"online":true,"players":1,"max":64,"uptime":"1h"},
                          "gates":[],"providers":[]})",
                      "application/json");
    });
    http.Get("/api/v10/invites/" + kInvite, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"guild":{"name":"Orvanel"},"approximate_member_count":10,
                          "approximate_presence_count":2})",
                      "application/json");
    });
    server_.start();
    net::BufferedClientOptions opts;
    opts.caFile = pki_.caFile();
    for (const auto& h : hosts()) opts.connectTo.push_back(server_.connectTo(h));
    client_ = newLauncherHTTPClient(opts);
  }

  static std::vector<std::string> hosts() {
    return {kConfigHost, hostOf(statusURL()), hostOf(discordInviteURL(kInvite))};
  }

  std::unique_ptr<NetworkService> service() {
    json def = json::parse(defaultConfigBytes());
    def["configUrl"] = "https://" + kConfigHost + "/launcher-config.json";
    def["discordInvite"] = kInvite;
    return newNetworkService(std::make_shared<testing::MemoryStore>(), def.dump(), client_, clock_.fn());
  }

  // One status poll past the quiet period and one Discord count.
  void pollRound(NetworkService& svc) {
    clock_.advance(61000);
    json st = svc.Status();
    EXPECT_TRUE(st["error"].is_null()) << st.dump();
    auto counts = svc.DiscordStats();
    EXPECT_TRUE(counts) << counts.error().message;
  }

  long handshakes() { return SSL_CTX_sess_accept_good(server_.http().ssl_context()); }
  long resumed() { return SSL_CTX_sess_hits(server_.http().ssl_context()); }

  test::TempDir dir_;
  test::TestPKI pki_{dir_.path()};
  testing::TestHTTPSServer server_{pki_.issue("server", hosts())};
  std::chrono::milliseconds configDelay_{0};
  testing::FakeClock clock_{1765800000000};
  std::shared_ptr<net::HTTPClient> client_;
};

TEST_F(KeepAlive, OneHandshakePerHostAcrossPollsCountsAndConfigLoads) {
  // Two services on one client: two configuration loads, six polls, six counts.
  for (int s = 0; s < 2; ++s) {
    auto svc = service();
    const json config = svc->Config();
    ASSERT_EQ(config["config"]["source"], "web") << config.dump();
    for (int round = 0; round < 3; ++round) pollRound(*svc);
  }
  std::printf("14 requests: TLS handshakes %ld (resumed %ld)\n", handshakes(), resumed());
  EXPECT_EQ(handshakes(), 3);
  EXPECT_EQ(SSL_CTX_sess_accept(server_.http().ssl_context()), 3);
}

TEST_F(KeepAlive, PollsAfterABusyStartRideTheConnectionsOfTheirHost) {
  configDelay_ = std::chrono::milliseconds(300);
  auto svc = service();
  // The first poll runs while the configuration is still loading.
  json st = svc->Status();
  EXPECT_TRUE(st["error"].is_null()) << st.dump();
  ASSERT_EQ(svc->Config()["config"]["source"], "web");
  long afterStart = handshakes();
  for (int round = 0; round < 4; ++round) pollRound(*svc);
  std::printf("start: TLS handshakes %ld (resumed %ld); after 8 more requests %ld (resumed %ld)\n", afterStart,
              resumed(), handshakes(), resumed());
  // Only the Discord host was new after the start.
  EXPECT_EQ(handshakes(), afterStart + 1);
}

}  // namespace
}  // namespace ovk::community
