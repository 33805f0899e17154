// The HTTP seam of the launcher: one request, one response whose body is read
// in pieces, and the client interface both the community data and the server
// cache fetch through. Which client stands behind it is a policy (buffered and
// redirect-free, or guarded with its own resolution and redirect loop); tests
// put their own in its place.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cancel.h"
#include "common/result.h"

namespace ovk::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string url;
  // Sent on the first request and on every followed redirect.
  Headers headers;
  // Covers connecting, sending, waiting and reading the body; the client's
  // own overall limit holds as well.
  std::chrono::milliseconds deadline = std::chrono::milliseconds::max();
  // The body is read up to this many bytes; the rest is never fetched.
  std::size_t maxBody = std::numeric_limits<std::size_t>::max();
};

// The response body, read in pieces. read gives the number of bytes placed in
// buf; 0 means the body ended cleanly. Failures (cancellation, time-out,
// broken connection, a body cut short of its declared length) are errors in
// the client's "GET \"url\": cause" form. Destroying the body closes it.
class Body {
 public:
  virtual ~Body() = default;
  virtual Result<std::size_t> read(char* buf, std::size_t n) = 0;
};

struct Response {
  int status = 0;
  int httpVersion = 0;  // 1 for HTTP/1.x, 2 for HTTP/2
  std::string url;      // the final URL after redirects
  // Header names as received; look them up with header().
  Headers headers;
  // The declared body length, -1 when the response declares none.
  std::int64_t contentLength = -1;
  std::unique_ptr<Body> body;

  // The first value of the named header (name compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  // One exchange: the request, any redirects the client follows, and the body
  // read through the response. Errors name the method and the quoted URL
  // before the cause (GET "https://…": cause); deadline and time-out failures
  // carry ErrorKind::Timeout, a cancelled token ErrorKind::Canceled.
  virtual Result<Response> get(const CancelToken& cancel, const Request& request) = 0;
};

// A response whose body is already in memory.
Response bufferedResponse(int status, std::string body);

// The whole body, or its first `limit` bytes when it is longer (the rest is
// left unread).
Result<std::string> readBody(Body& body, std::size_t limit);

// The declared length of a body from its headers: -1 when chunked, missing or
// not a plain decimal number.
std::int64_t declaredLength(const Headers& headers);

}  // namespace ovk::net
