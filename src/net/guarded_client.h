// The guarded client: every new connection goes through a checked connection
// step. The host is resolved here (both families, resolver order), every
// answer is judged by the policy before any connect, the addresses are tried
// one by one (15 s each), and libcurl is handed the connected socket and
// pinned to that address so it never resolves on its own. TLS still verifies
// and sends the URL's host name. Redirects are followed by our own loop, each
// target judged by the policy again. No proxy, no compression, HTTP/2 when
// offered; the body is streamed. A client keeps up to 100 idle connections
// for 90 s each and reuses one only for a request whose host, port and
// checked address are those it was dialled for.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancel.h"
#include "common/ip_address.h"
#include "common/result.h"
#include "net/http.h"
#include "platform/net.h"

namespace ovk::net {

// Seams of the checked connection step. The resolver gives every address of
// the host in the resolver's order within the time limit (what is left of the
// request's). The dialer makes one plain TCP connection to one checked
// address within the time limit. Tests replace them; the defaults are the
// system resolver and a TCP connect.
using Resolver = std::function<Result<std::vector<IPAddress>>(const CancelToken& cancel, const std::string& host,
                                                              std::chrono::milliseconds limit)>;
struct DialTarget {
  IPAddress ip;
  std::uint16_t port = 443;
  std::string text;  // "a.b.c.d:port" or "[v6]:port"
};
using Dialer = std::function<Result<platform::Socket>(const CancelToken& cancel, const DialTarget& target,
                                                      std::chrono::milliseconds limit)>;

struct GuardedClientOptions {
  Resolver resolver;    // empty: the system resolver
  Dialer dialer;        // empty: a TCP connect
  std::string caFile;   // empty: the platform's trust store
};

// What the caller's policy decides; the client only asks.
struct GuardPolicy {
  // The first URL and every redirect target: no error when it may be fetched.
  std::function<Status(std::string_view url)> checkURL;
  // Every answer of the resolver, before the first connect.
  std::function<Status(const std::vector<IPAddress>& answers)> checkAnswers;
  // The first request and the redirects followed after it.
  int maxRequests = 5;
  std::string tooManyRedirects;
};

inline constexpr std::chrono::seconds kConnectTimeout{15};

// A fresh client with its own connection pool, shared with no other client;
// overall limits one exchange (connect, redirects, headers and the whole body).
std::unique_ptr<HTTPClient> newGuardedClient(std::chrono::milliseconds overall, const GuardedClientOptions& options,
                                             GuardPolicy policy);

}  // namespace ovk::net
