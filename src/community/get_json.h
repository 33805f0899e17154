// One GET of a small JSON object from a public HTTPS endpoint.
#pragma once
#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/cancel.h"
#include "common/result.h"
#include "community/launcher_client.h"

namespace ovk::community {

inline constexpr std::size_t kMaxJSONBytes = 1048576;
inline constexpr std::string_view kMsgNotPublicHTTPS = "Endpoint harus menggunakan HTTPS publik";
inline constexpr std::string_view kMsgJSONTooLarge = "Respons JSON terlalu besar";
inline constexpr std::string_view kMsgJSONInvalid = "Respons JSON tidak valid";

// What the client accepts as a JSON document body: at most 1 MiB holding
// one JSON object.
Result<nlohmann::json> decodeJSONDocument(std::string_view body);

// The address must pass validNetworkHTTPS; the answer must be status 200 with
// one JSON object of at most 1 MiB. Never retries.
Result<nlohmann::json> getJSON(net::HTTPClient& client, std::string_view address, std::chrono::milliseconds deadline,
                               const CancelToken& cancel = CancelToken());

}  // namespace ovk::community
