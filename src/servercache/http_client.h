// The HTTPS client for the manifest and the package (libcurl underneath).
// Every new connection goes through the guarded connection step: the host is
// resolved here (both families, resolver order), every answer is checked
// against cacheRefusedAddress before any connect, the addresses are tried one
// by one (15 s each), and libcurl is handed the connected socket and pinned to
// that address so it never resolves on its own. TLS still verifies and sends
// the URL's host name. Redirects are followed by our own loop under
// cacheHTTPS. No proxy, no compression, HTTP/2 when offered. A client keeps
// up to 100 idle connections for 90 s each and reuses one only for a request
// whose host, port and checked address are those it was dialled for.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/net.h"
#include "servercache/cancel.h"

namespace ovk::servercache {

struct HTTPRequest {
  std::string url;
  // Sent on the first request and on every followed redirect.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The response body, read in pieces. read gives the number of bytes placed in
// buf; 0 means the body ended cleanly. Failures (cancellation, time-out,
// broken connection, a body cut short of its declared length) are errors in
// the client's "GET \"url\": cause" form. Destroying the body closes it.
class HTTPBody {
 public:
  virtual ~HTTPBody() = default;
  virtual Result<std::size_t> read(char* buf, std::size_t n) = 0;
};

struct HTTPResponse {
  int status = 0;
  int httpVersion = 0;  // 1 for HTTP/1.x, 2 for HTTP/2
  std::string url;      // the final URL after redirects
  // Header names as received; look them up with header().
  std::vector<std::pair<std::string, std::string>> headers;
  // The declared body length, -1 when the response declares none.
  std::int64_t contentLength = -1;
  std::unique_ptr<HTTPBody> body;

  // The first value of the named header (name compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  // One exchange: the request, its redirects, and the body read through the
  // response. Errors name the method and the quoted URL before the cause:
  // GET "https://…": Terlalu banyak redirect.
  virtual Result<HTTPResponse> get(const CancelToken& cancel, const HTTPRequest& request) = 0;
};

// Seams of the guarded connection step. The resolver gives every address of
// the host in the resolver's order. The dialer makes one plain TCP connection
// to one checked address within the time limit. Tests replace them; the
// defaults are the system resolver and a TCP connect.
using CacheResolver =
    std::function<Result<std::vector<platform::IPAddress>>(const CancelToken& cancel, const std::string& host)>;
struct DialTarget {
  platform::IPAddress ip;
  std::uint16_t port = 443;
  std::string text;  // "a.b.c.d:port" or "[v6]:port"
};
using CacheDialer = std::function<Result<platform::Socket>(const CancelToken& cancel, const DialTarget& target,
                                                           std::chrono::milliseconds limit)>;

struct CacheClientOptions {
  CacheResolver resolver;  // empty: the system resolver
  CacheDialer dialer;      // empty: a TCP connect
  std::string caFile;      // empty: the platform's trust store
};

inline constexpr std::chrono::seconds kManifestTimeout{8};
inline constexpr std::chrono::hours kDownloadTimeout{24};
inline constexpr std::chrono::seconds kConnectTimeout{15};
inline constexpr int kMaxRequestsPerExchange = 5;  // the first request and four redirects

// A fresh client with its own connection pool, shared with no other client;
// overall limits one exchange (connect, redirects, headers and the whole body).
std::unique_ptr<HTTPClient> cacheHTTPClient(std::chrono::milliseconds overall, const CacheClientOptions& options = {});

}  // namespace ovk::servercache
