// The HTTP seam of the community data: one GET at a time per call, any number
// of calls at once. The launcher uses the libcurl client; tests may put their
// own in its place.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ovk::community {

inline constexpr std::string_view kMsgRedirect = "Redirect endpoint tidak diizinkan";

struct HTTPRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Covers connecting, sending, waiting and reading the body.
  std::chrono::milliseconds deadline{10000};
  // The body is read up to this many bytes; the rest is never fetched.
  std::size_t maxBody = 0;
  // When set and it turns true, the request ends as canceled.
  const std::atomic<bool>* cancel = nullptr;
};

struct HTTPResponse {
  int status = 0;
  std::string body;  // at most maxBody bytes
};

class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  // Errors name the method and the address and end with the cause; deadline
  // and time-out failures carry ErrorKind::Timeout.
  virtual Result<HTTPResponse> get(const HTTPRequest& request) = 0;
};

struct ClientOptions {
  // Overall limit of one request, whatever deadline the caller gives.
  std::chrono::milliseconds timeout{10000};
  // Trust anchors instead of the system's (PEM file). Only tests set it.
  std::string caFile;
  // libcurl "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries: the request
  // keeps its name (Host header, certificate check) but connects elsewhere.
  // Only tests set it, to reach local servers under public-looking names.
  std::vector<std::string> connectTo;
};

// The client of the launcher: HTTPS only, certificates checked against the
// host name, no proxy taken from the environment, every redirect refused.
std::shared_ptr<HTTPClient> newLauncherHTTPClient(const ClientOptions& options = {});

}  // namespace ovk::community
