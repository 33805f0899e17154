// The client the community data fetches through: the network layer's buffered
// client (HTTPS only, certificates checked against the host name, no proxy
// taken from the environment), every redirect refused with the community's
// own message. Tests may put their own net::HTTPClient in its place.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "net/buffered_client.h"
#include "net/http.h"

namespace ovk::community {

inline constexpr std::string_view kMsgRedirect = "Redirect endpoint tidak diizinkan";

inline std::shared_ptr<net::HTTPClient> newLauncherHTTPClient(const net::BufferedClientOptions& options = {}) {
  return net::newBufferedClient(options, std::string(kMsgRedirect));
}

}  // namespace ovk::community
