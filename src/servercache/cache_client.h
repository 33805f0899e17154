// The cache's HTTPS client: the guarded client of the network layer under the
// download policy (cacheHTTPS for the address and every redirect target,
// cacheRefusedAddress for every address DNS gives, at most four redirects).
#pragma once
#include <chrono>
#include <memory>

#include "net/guarded_client.h"
#include "net/http.h"

namespace ovk::servercache {

inline constexpr std::chrono::seconds kManifestTimeout{8};
inline constexpr std::chrono::hours kDownloadTimeout{24};
inline constexpr int kMaxRequestsPerExchange = 5;  // the first request and four redirects

// A fresh client with its own connection pool, shared with no other client;
// overall limits one exchange (connect, redirects, headers and the whole body).
std::unique_ptr<net::HTTPClient> cacheHTTPClient(std::chrono::milliseconds overall,
                                                 const net::GuardedClientOptions& options = {});

}  // namespace ovk::servercache
