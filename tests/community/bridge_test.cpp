// The community commands as the page reaches them: the real dev host, its
// real client, and local HTTPS servers trusted through a test CA.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "build_settings.h"
#include "devhost_process.h"
#include "net/written_url.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "test_server.h"

namespace {

using nlohmann::json;
using ovk::test::DevHostProcess;
namespace sb = ovk::settings_build;

// The build passes the path of the dev host executable in as a macro; each test starts its own
// process from it.
const std::string kDevHost = OVK_DEVHOST_PATH;

// Host name inside the built-in configuration address. The result is dereferenced unchecked, so
// the build setting must hold an address that readWrittenURL accepts.
std::string configHost() { return ovk::net::readWrittenURL(sb::kConfigURL)->host; }
std::string configPath() {
  std::string url(sb::kConfigURL);
  return url.substr(url.find('/', url.find("//") + 2));
}

class CommunityBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // One certificate names all three hosts, so a single local server can stand for the
    // configuration, status and Discord endpoints. The server is only built here; a test adds its
    // routes and then calls start() itself.
    pki_ = std::make_unique<ovk::test::TestPKI>(certs_.path());
    server_ = std::make_unique<ovk::testing::TestHTTPSServer>(
        pki_->issue("endpoints", {configHost(), std::string(sb::kStatusHost), std::string(sb::kDiscordAPIHost)}));
  }
  void TearDown() override {
    {
      // Wakes a handler still parked in the never-answering route before the server is destroyed;
      // otherwise the teardown could be held up until that handler's 60 s wait runs out. The flag
      // changes under the mutex so that a waiter cannot miss it between its check and its sleep.
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_.reset();
  }

  // Command line that makes the dev host trust the test CA and reach the three public host names
  // at the local server. A test that leaves these arguments out gets no such mapping.
  std::vector<std::string> args() const {
    return {"--ca-file",    pki_->caFile(),
            "--connect-to", server_->connectTo(configHost()),
            "--connect-to", server_->connectTo(std::string(sb::kStatusHost)),
            "--connect-to", server_->connectTo(std::string(sb::kDiscordAPIHost))};
  }

  // Declared before the PKI and the server so that it is destroyed after them, as members go in
  // reverse order.
  ovk::test::TempDir certs_;
  std::unique_ptr<ovk::test::TestPKI> pki_;
  std::unique_ptr<ovk::testing::TestHTTPSServer> server_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

TEST_F(CommunityBridge, ConfigAnswersTheVersionWhenTheEndpointCannotBeReached) {
  ovk::test::TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));  // nothing answers the endpoints
  ASSERT_TRUE(host.ready());
  json r = host.call("config", {});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["data"]["version"], "1.1.0");
  // With no remote copy and nothing stored, the source is "lokal" and there is no fetch time to
  // report.
  EXPECT_EQ(r["data"]["config"], json({{"source", "lokal"}, {"at", nullptr}, {"skipped", json::array()}}));
  EXPECT_EQ(r["data"]["serverName"], "Orvanel Senmire");
  // Only links with an address are listed: the defaults also carry tiktok, rules and store, but
  // those are blank.
  EXPECT_EQ(r["data"]["links"], json({{"discord", sb::kLinkDiscord}, {"website", sb::kLinkWebsite}}));
  // The page gets a statusId for each gate, while the connect address in the defaults is not part
  // of the answer.
  EXPECT_EQ(r["data"]["gates"], json::parse(R"([{"id":"main","name":"Orvanel","statusId":"utama"},
                                                 {"id":"second","name":"Jakarta","statusId":"jakarta"}])"));
  // Status failures are part of the answer, never a failed command.
  json s = host.call("server:status", {});
  EXPECT_EQ(s["ok"], true);
  EXPECT_TRUE(s["data"]["data"].is_null());
  EXPECT_TRUE(s["data"]["error"].is_string());
  // Unlike the status, failed Discord statistics fail the command itself.
  EXPECT_EQ(host.call("discord:stats", {})["ok"], false);
}

TEST_F(CommunityBridge, ConfigAnswersWhenTheEndpointNeverAnswers) {
  server_->http().Get(configPath(), [this](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu_);
    // Parks the request until TearDown releases it. The 60 s cap keeps a broken run from hanging
    // forever, yet lies well above the 45 s the test allows.
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    res.set_content("{}", "application/json");
  });
  server_->start();
  ovk::test::TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t), args());
  ASSERT_TRUE(host.ready());
  auto begin = std::chrono::steady_clock::now();
  json r = host.call("config", {});
  auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["data"]["version"], "1.1.0");
  EXPECT_EQ(r["data"]["config"]["source"], "lokal");
  // Without the load's own deadline this would wait for the server (60 s).
  EXPECT_LT(took, std::chrono::seconds(45));
}

TEST_F(CommunityBridge, RemoteConfigurationStatusDiscordAndLinks) {
  // Each entry proves something later: a new invite code must show up in the Discord request path,
  // a blank link must vanish, and leaving out "discord" shows that the default links are not
  // merged in.
  const json remote = {
      {"serverName", "Senmire Web"},
      {"discordInvite", "Orvanel-2"},
      {"links", {{"rules", "https://orvanel-senmire.id/aturan"}, {"tiktok", ""}, {"plain", "https://x.example.com/"}}}};
  const json status = json::parse(R"({"ts": 1765800000, "server": {"online": true, "players": 3, "max": 64},
                                      "gates": [], "providers": []})");
  server_->http().Get(configPath(), [remote](const httplib::Request&, httplib::Response& res) {
    res.set_content(remote.dump(), "application/json");
  });
  server_->http().Get("/data/server.json", [status](const httplib::Request&, httplib::Response& res) {
    res.set_content(status.dump(), "application/json");
  });
  server_->http().Get("/api/v10/invites/Orvanel-2", [](const httplib::Request& req, httplib::Response& res) {
    // A request that does not ask for the counts gets status 400, so the statistics checked below
    // depend on the query parameter being sent.
    if (req.get_param_value("with_counts") != "true") res.status = 400;
    res.set_content(R"({"guild":{"name":"Senmire"},"approximate_member_count":900,"approximate_presence_count":40})",
                    "application/json");
  });
  server_->start();
  ovk::test::TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t), args());
  ASSERT_TRUE(host.ready());

  json c = host.call("config", {});
  ASSERT_EQ(c["ok"], true) << c.dump();
  EXPECT_EQ(c["data"]["serverName"], "Senmire Web");
  EXPECT_EQ(c["data"]["config"]["source"], "web");
  EXPECT_EQ(c["data"]["links"],
            json({{"rules", "https://orvanel-senmire.id/aturan"}, {"plain", "https://x.example.com/"}}));

  json s = host.call("server:status", {});
  EXPECT_EQ(s["data"]["data"], status);
  EXPECT_TRUE(s["data"]["error"].is_null());

  json d = host.call("discord:stats", {});
  // The guild name and the two approximate counts are renamed for the page: 900 becomes members
  // and 40 becomes online.
  EXPECT_EQ(d["data"], json({{"name", "Senmire"}, {"members", 900}, {"online", 40}})) << d.dump();

  struct LinkCase {
    // The argument as raw JSON text, which is why strings carry their own quotes.
    std::string arg;
    std::string error;  // "" when the link opens
  };
  // A blank link and a key that is not listed are refused alike, and null falls in the same group.
  // A number, or no argument at all (checked after the loop), is reported as invalid instead.
  const LinkCase links[] = {
      {"\"rules\"", ""},
      {"\"tiktok\"", "Link tidak diizinkan"},
      {"\"discord\"", "Link tidak diizinkan"},  // the remote "links" replaced the default whole
      {"null", "Link tidak diizinkan"},
      {"5", "Link tidak valid"},
  };
  for (const auto& l : links) {
    json r = host.call("link:open", {l.arg});
    if (l.error.empty()) {
      EXPECT_EQ(r, json({{"ok", true}, {"data", nullptr}})) << l.arg;
    } else {
      EXPECT_EQ(r["error"], l.error) << l.arg;
    }
  }
  EXPECT_EQ(host.call("link:open", {})["error"], "Link tidak valid");
  // The dev host lists the effects it performed. Five of the six calls above were refused, so
  // exactly one openURL may appear.
  auto effects = json::parse(host.http().Get("/effects")->body);
  json opened = json::array();
  for (const auto& e : effects)
    if (e["op"] == "openURL") opened.push_back(e["url"]);
  EXPECT_EQ(opened, json({"https://orvanel-senmire.id/aturan"}));

  // A restart with the endpoints gone: the stored copy, and within the
  // minute the stored status without a new request.
  host.http().Post("/call", R"({"name":"win:close","args":[]})", "application/json");
  // The first process must have ended before the second one opens the same folders.
  host.wait();
  server_->stop();
  DevHostProcess again(kDevHost, ovk::test::devHostFolders(t), args());
  ASSERT_TRUE(again.ready());
  json c2 = again.call("config", {});
  EXPECT_EQ(c2["data"]["serverName"], "Senmire Web");
  // The stored copy keeps the time of the original fetch, not the time of the restart.
  EXPECT_EQ(c2["data"]["config"],
            json({{"source", "cache"}, {"at", c["data"]["config"]["at"]}, {"skipped", json::array()}}));
  json s2 = again.call("server:status", {});
  // The server is stopped, so a new request would have filled in the error; equality with the
  // first answer shows that the stored status was used.
  EXPECT_EQ(s2["data"], s["data"]);
}

}  // namespace
