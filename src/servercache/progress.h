// The one event the host sends to the page, "cache:progress", with one JSON
// object. Only the keys a status carries are set.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ovk::servercache {

inline constexpr const char* kProgressEvent = "cache:progress";

struct cacheProgress {
  std::string status;  // downloading, paused, done, error, installing, installed
  std::optional<std::int64_t> have;
  std::optional<std::int64_t> size;
  std::optional<double> speed;  // bytes per second
  std::optional<double> eta;    // seconds
  std::optional<std::string> message;

  nlohmann::json toJSON() const;
};

using CacheProgressFn = std::function<void(const cacheProgress&)>;

}  // namespace ovk::servercache
