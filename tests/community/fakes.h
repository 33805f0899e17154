// Test doubles at the service's seams: the HTTP client, the clock and the
// two-operation settings view.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "community/default_config.h"
#include "community/launcher_client.h"
#include "community/network_service.h"
#include "settings/store.h"

namespace ovk::testing {

inline constexpr std::int64_t kT0 = 1765800000000;  // a fixed wall-clock time, Unix ms
inline const std::string kConfigURL = "https://config.orvanel-test.id/launcher-config.json";

// Answers requests from a table keyed by the exact URL and records each one. The mutex guards
// both, as service threads may call get() while the test reads the record.
class FakeClient final : public net::HTTPClient {
 public:
  using Handler = std::function<Result<net::Response>(const net::Request&)>;
  using CancelableHandler = std::function<Result<net::Response>(const CancelToken&, const net::Request&)>;

  void route(const std::string& url, Handler h) {
    // Wraps a plain handler so that one table serves both kinds; the cancel token is dropped.
    routeCancelable(url, [h = std::move(h)](const CancelToken&, const net::Request& req) { return h(req); });
  }
  void routeCancelable(const std::string& url, CancelableHandler h) {
    std::lock_guard lock(mu_);
    // Routing the same URL again replaces the earlier handler.
    routes_[url] = std::move(h);
  }
  void json(const std::string& url, const nlohmann::json& doc) {
    // The document is turned into text once, so later changes to it do not reach the answers.
    route(url, [body = doc.dump()](const net::Request&) { return net::bufferedResponse(200, body); });
  }
  void fail(const std::string& url, Error err) {
    route(url, [err](const net::Request&) -> Result<net::Response> { return err; });
  }

  Result<net::Response> get(const CancelToken& cancel, const net::Request& req) override {
    CancelableHandler h;
    {
      std::lock_guard lock(mu_);
      // Recorded before the lookup, so requests without a route are counted too.
      seen_.push_back(req);
      auto it = routes_.find(req.url);
      if (it == routes_.end()) return Error("GET \"" + req.url + "\": no route in test");
      // The handler is copied and then run without the lock. One that blocks or sleeps would
      // otherwise stall other requests as well as seen() and count().
      h = it->second;
    }
    return h(cancel, req);
  }

  std::vector<net::Request> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  int count(const std::string& url) const {
    std::lock_guard lock(mu_);
    int n = 0;
    // Adds 1 for a match and 0 otherwise.
    for (const auto& r : seen_) n += r.url == url;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, CancelableHandler> routes_;
  std::vector<net::Request> seen_;
};

class FakeClock {
 public:
  explicit FakeClock(std::int64_t ms) : ms_(ms) {}
  WallClock fn() {
    // The returned function holds a pointer to this clock, so the clock must outlive whatever uses
    // it.
    return [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms_.load())); };
  }
  void advance(std::int64_t ms) { ms_ += ms; }
  std::int64_t ms() const { return ms_; }

 private:
  // Atomic because the test may advance the time while service threads read it.
  std::atomic<std::int64_t> ms_;
};

// The settings as the service sees them, with writes of chosen keys failing.
class MemoryStore final : public settings::SettingsView {
 public:
  std::optional<std::string> GetRaw(std::string_view key) const override {
    std::lock_guard lock(mu_);
    auto it = data_.find(std::string(key));
    if (it == data_.end()) return std::nullopt;
    return it->second;
  }
  Status SetJSON(std::string_view key, const nlohmann::json& value) override {
    std::lock_guard lock(mu_);
    // A refused write leaves the previous value in place.
    if (failing_.count(std::string(key))) return Error("disk full");
    data_[std::string(key)] = value.dump();
    return {};
  }
  // Stores the text as it is, without checking that it is JSON and regardless of failWrites(), so
  // a test can plant any starting state.
  void put(const std::string& key, const std::string& rawJSON) {
    std::lock_guard lock(mu_);
    data_[key] = rawJSON;
  }
  void failWrites(const std::string& key) {
    std::lock_guard lock(mu_);
    failing_.insert(key);
  }
  nlohmann::json value(const std::string& key) const {
    // Takes no lock itself, since GetRaw() locks the same non-recursive mutex. A missing key gives
    // a JSON null.
    auto raw = GetRaw(key);
    return raw ? nlohmann::json::parse(*raw) : nlohmann::json();
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> data_;
  std::set<std::string> failing_;
};

// The shipped defaults, fetching the configuration from `configUrl`.
inline nlohmann::json shippedDefaults(const std::string& configUrl = kConfigURL) {
  nlohmann::json d = nlohmann::json::parse(community::defaultConfigBytes());
  d["configUrl"] = configUrl;
  return d;
}

// A service over fresh doubles at the fixed time; the test routes the client
// before it starts the service.
struct ServiceFixture {
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
  // The service's clock points into this member, so the fixture has to outlive the service that
  // start() returns.
  FakeClock clock{kT0};

  std::unique_ptr<community::NetworkService> start(const nlohmann::json& def = shippedDefaults()) {
    // The defaults are handed over as JSON text, and the service shares the store and client that
    // the test keeps inspecting.
    return community::newNetworkService(store, def.dump(), client, clock.fn());
  }
};

}  // namespace ovk::testing
