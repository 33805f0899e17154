// The service under concurrent callers: one status fetch per quiet period,
// readers blocked until the load ends, and a load that ends on destruction.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "community/network_service.h"
#include "fakes.h"

namespace ovk::community {
namespace {

using nlohmann::json;
using testing::kConfigURL;
using testing::kT0;
using testing::ServiceFixture;

// Small defaults: what a test reads comes from its own routes.
json defaults() { return {{"configUrl", kConfigURL}, {"serverName", "Default"}, {"discordInvite", "orvanel"}}; }

// Released once; waiters pass from then on.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(Concurrency, StatusCallersShareOneFetch) {
  ServiceFixture f;
  f.client->fail(kConfigURL, Error("down"));
  f.client->route(statusURL(), [](const net::Request&) -> Result<net::Response> {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return net::bufferedResponse(200,
                                 R"({"ts":1,"server":{"online":false,"players":0,"max":0},"gates":[],"providers":[]})");
  });
  auto svc = f.start(defaults());
  std::vector<json> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = svc->Status(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(f.client->count(statusURL()), 1);
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_EQ(results[0]["nextPollAt"], kT0 + 60000);
}

TEST(Concurrency, ReadersWaitForTheLoad) {
  ServiceFixture f;
  Gate gate;
  f.client->route(kConfigURL, [&](const net::Request&) -> Result<net::Response> {
    gate.wait();
    return net::bufferedResponse(200, R"({"serverName":"Web","discordInvite":""})");
  });
  auto svc = f.start(defaults());
  std::vector<json> views(4);
  std::vector<json> raws(4);
  std::vector<Result<json>> discord(4, json());
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] { views[i] = svc->Config(); });
    threads.emplace_back([&, i] { raws[i] = svc->RawConfig(); });
    threads.emplace_back([&, i] { discord[i] = svc->DiscordStats(); });
  }
  gate.open();
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(views[i]["serverName"], "Web");
    EXPECT_EQ(views[i]["config"]["source"], "web");
    EXPECT_EQ(raws[i]["serverName"], "Web");
    ASSERT_TRUE(discord[i]);
    EXPECT_TRUE(discord[i]->is_null());  // the remote copy switched the statistics off
  }
}

TEST(Concurrency, DestructionEndsAPendingLoad) {
  ServiceFixture f;
  f.client->routeCancelable(kConfigURL, [](const CancelToken& cancel, const net::Request&) -> Result<net::Response> {
    // Stands for a server that never answers; only cancellation ends it.
    for (int i = 0; i < 60000 && !cancel.canceled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (cancel.canceled()) return Error("canceled", ErrorKind::Canceled);
    return Error("never canceled");
  });
  auto begin = std::chrono::steady_clock::now();
  {
    auto svc = f.start(defaults());
    while (f.client->seen().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Without cancellation the destructor would wait the full minute above.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_FALSE(f.store->GetRaw("remoteConfig").has_value());
}

}  // namespace
}  // namespace ovk::community
