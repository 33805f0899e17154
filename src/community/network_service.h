// Community data of the launcher: the configuration (embedded default merged
// with the community's remote copy, loaded once in the background), the
// server status with its one-minute quiet period, and Discord statistics.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/cancel.h"
#include "common/clock.h"
#include "common/result.h"
#include "community/launcher_client.h"
#include "settings/store.h"

namespace ovk::community {

inline constexpr std::chrono::milliseconds kConfigDeadline{8000};
inline constexpr std::chrono::milliseconds kStatusDeadline{10000};
inline constexpr std::chrono::milliseconds kDiscordDeadline{5000};
inline constexpr std::int64_t kStatusIntervalMs = 60000;

inline constexpr std::string_view kMsgStatusTimeout = "Endpoint status timeout";
inline constexpr std::string_view kMsgStatusFormat = "Format data status tidak valid";
inline constexpr std::string_view kMsgStatusPauseNotStored = "Tidak dapat menyimpan jeda pemeriksaan status";
inline constexpr std::string_view kMsgStatusCopyNotStored = "Status diterima, tetapi salinan lokal gagal disimpan";
inline constexpr std::string_view kMsgBadInvite = "Kode invite Discord tidak valid";

// Where the status document and Discord's invite API are reached.
std::string statusURL();
std::string discordInviteURL(std::string_view code);

class NetworkService {
 public:
  // Returns at once; the configuration loads on a task of its own.
  NetworkService(std::shared_ptr<settings::SettingsView> store, std::string_view defaultConfig,
                 std::shared_ptr<net::HTTPClient> client, WallClock now);
  // Ends a load still waiting on the network and waits for its task.
  ~NetworkService();
  // Cuts short every request in flight and every one after it (the shutdown
  // hook): each answers at once as failed, so that no page call holds the
  // exit for its time limit. Does not wait.
  void Close();
  NetworkService(const NetworkService&) = delete;
  NetworkService& operator=(const NetworkService&) = delete;

  // The renderer's view: "links", "gates", "news", "serverName", "config".
  nlohmann::json Config();
  // The whole merged configuration.
  nlohmann::json RawConfig();
  // {"data", "error", "nextPollAt"}; fetches at most once a minute.
  nlohmann::json Status();
  // null when no invite code is configured.
  Result<nlohmann::json> DiscordStats();

  void waitReady();

 private:
  void loadConfig();
  void seedStatus();
  nlohmann::json statusResult() const;
  Result<nlohmann::json> getJSON(std::string_view address, std::chrono::milliseconds deadline);
  std::int64_t nowMs() const;

  std::shared_ptr<settings::SettingsView> store_;
  std::shared_ptr<net::HTTPClient> client_;
  WallClock now_;

  std::mutex readyMu_;
  std::condition_variable readyCv_;
  bool ready_ = false;
  // Written only by the load task before ready_ is set; read-only afterwards.
  nlohmann::json config_;
  nlohmann::json configInfo_;

  std::mutex statusMu_;
  std::optional<nlohmann::json> cached_;
  std::int64_t nextAttempt_ = 0;
  std::optional<std::string> statusError_;

  CancelToken closing_;
  std::thread loader_;
};

// The renderer's view of a merged configuration with its
// configuration-info record: "links", "gates", "news", "serverName", "config".
nlohmann::json networkConfigView(const nlohmann::json& config, const nlohmann::json& configInfo);

// The launcher's own construction: the libcurl client and the wall clock.
// Client options exist for test tools only; the launcher gives none.
std::unique_ptr<NetworkService> NewNetworkService(std::shared_ptr<settings::SettingsView> store,
                                                  std::string_view defaultConfig,
                                                  const net::BufferedClientOptions& clientOptions = {});
std::unique_ptr<NetworkService> newNetworkService(std::shared_ptr<settings::SettingsView> store,
                                                  std::string_view defaultConfig, std::shared_ptr<net::HTTPClient> client,
                                                  WallClock now);

}  // namespace ovk::community
