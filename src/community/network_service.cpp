/*
 * Starts from the default configuration and lets a background task improve it once, with the
 * remote copy if the fetch works, otherwise with the copy kept in the settings store. config_ and
 * configInfo_ have no lock of their own: the task writes them before it sets ready_, and
 * RawConfig, Config and DiscordStats call waitReady before reading them. Requests made through
 * getJSON carry closing_, so Close or the destructor can cut a running load short.
 */
#include "community/network_service.h"

#include "common/json_decode.h"
#include "community/config_merge.h"
#include "community/get_json.h"
#include "community/valid_https.h"

namespace ovk::community {

NetworkService::NetworkService(std::shared_ptr<settings::SettingsView> store, std::string_view defaultConfig,
                               std::shared_ptr<net::HTTPClient> client, WallClock now)
    : store_(std::move(store)), client_(std::move(client)), now_(std::move(now)) {
  configInfo_ = {{"source", "lokal"}, {"at", nullptr}, {"skipped", nlohmann::json::array()}};
  nlohmann::json def;
  config_ = (parseJSON(defaultConfig, def) && def.is_object()) ? std::move(def) : nlohmann::json::object();
  seedStatus();
  // Started last, when the fields the task uses are set. ready_ follows whichever way loadConfig
  // returns, so a failed load still releases the waiters, who then see the default.
  loader_ = std::thread([this] {
    loadConfig();
    {
      std::lock_guard lock(readyMu_);
      ready_ = true;
    }
    readyCv_.notify_all();
  });
}

NetworkService::~NetworkService() {
  // Cancelled before the join, or a load waiting on the network could hold the destructor until
  // kConfigDeadline runs out. The join itself is needed because destroying a joinable std::thread
  // ends the program.
  closing_.cancel();
  if (loader_.joinable()) loader_.join();
}

void NetworkService::Close() { closing_.cancel(); }

void NetworkService::waitReady() {
  std::unique_lock lock(readyMu_);
  readyCv_.wait(lock, [&] { return ready_; });
}

std::int64_t NetworkService::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count();
}

Result<nlohmann::json> NetworkService::getJSON(std::string_view address, std::chrono::milliseconds deadline) {
  return community::getJSON(*client_, address, deadline, closing_);
}

void NetworkService::loadConfig() {
  std::string url;
  if (auto it = config_.find("configUrl"); it != config_.end() && it->is_string()) url = it->get<std::string>();
  // Without an acceptable address there is neither a fetch nor a look at the stored copy, and the
  // source stays "lokal".
  if (!validNetworkHTTPS(url)) return;

  auto doc = getJSON(url, kConfigDeadline);
  if (doc) {
    // config_ takes the merged result, but the store gets the document as it was fetched, so a
    // later start can merge it with the default it has then.
    auto merged = mergeNetworkConfig(config_, *doc);
    config_ = std::move(merged.merged);
    std::int64_t at = nowMs();
    configInfo_ = {{"source", "web"}, {"at", at}, {"skipped", merged.skipped}};
    // The stored copy only matters when a later fetch fails; losing it
    // costs nothing now.
    (void)store_->Set(settings::kRemoteConfig, *doc);
    (void)store_->Set(settings::kRemoteConfigAt, at);
    return;
  }

  nlohmann::json stored;
  // Reached after any failed fetch, a cancelled one included. With no usable copy the default
  // stays in force.
  if (!store_->Get(settings::kRemoteConfig, stored) || !stored.is_object()) return;
  config_ = mergeNetworkConfig(config_, stored).merged;
  std::int64_t at = store_->Value(settings::kRemoteConfigAt);
  configInfo_ = {{"source", "cache"}, {"at", at}, {"skipped", nlohmann::json::array()}};
}

nlohmann::json NetworkService::RawConfig() {
  waitReady();
  return copyNetworkMap(config_);
}

nlohmann::json NetworkService::Config() {
  waitReady();
  return networkConfigView(config_, configInfo_);
}

nlohmann::json networkConfigView(const nlohmann::json& config, const nlohmann::json& configInfo) {
  nlohmann::json view = nlohmann::json::object();

  view["links"] = nlohmann::json::object();
  if (auto it = config.find("links"); it != config.end() && it->is_object()) {
    for (const auto& [k, v] : it->items()) {
      if (v.is_string() && !v.get_ref<const std::string&>().empty()) view["links"][k] = v;
    }
  }

  view["gates"] = nlohmann::json::array();
  if (auto it = config.find("gates"); it != config.end() && it->is_array()) {
    for (const auto& g : *it) {
      if (!g.is_object()) continue;
      // operator[] on a const object must not be given a missing key, hence the contains test. A
      // gate without an id or name is still listed, with null in its place.
      nlohmann::json id = g.contains("id") ? g["id"] : nlohmann::json();
      nlohmann::json name = g.contains("name") ? g["name"] : nlohmann::json();
      // Only the exact id "second" gives "jakarta"; "main", an unknown id and a missing one all
      // give "utama".
      bool second = id.is_string() && id.get_ref<const std::string&>() == "second";
      view["gates"].push_back({{"id", id}, {"name", name}, {"statusId", second ? "jakarta" : "utama"}});
    }
  }

  auto news = config.find("news");
  view["news"] = (news != config.end() && news->is_array()) ? *news : nlohmann::json::array();
  auto name = config.find("serverName");
  view["serverName"] = name != config.end() ? *name : nlohmann::json();
  view["config"] = configInfo;
  return copyNetworkMap(view);
}

std::unique_ptr<NetworkService> newNetworkService(std::shared_ptr<settings::SettingsView> store,
                                                  std::string_view defaultConfig, std::shared_ptr<net::HTTPClient> client,
                                                  WallClock now) {
  return std::make_unique<NetworkService>(std::move(store), defaultConfig, std::move(client), std::move(now));
}

std::unique_ptr<NetworkService> NewNetworkService(std::shared_ptr<settings::SettingsView> store,
                                                  std::string_view defaultConfig, const net::BufferedClientOptions& clientOptions) {
  return newNetworkService(std::move(store), defaultConfig, newLauncherHTTPClient(clientOptions),
                           systemWallClock());
}

}  // namespace ovk::community
