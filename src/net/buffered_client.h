// The buffered client: each request is made once, its body read into memory
// up to the request's limit, and no redirect followed (a redirect is an error
// of its own). Idle handles keep their connections warm for the next request
// to the same host.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/http.h"

namespace ovk::net {

struct BufferedClientOptions {
  // Overall limit of one request, whatever deadline the caller gives.
  std::chrono::milliseconds timeout{10000};
  // Trust anchors instead of the system's (PEM file). Only tests set it.
  std::string caFile;
  // libcurl "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries: the request
  // keeps its name (Host header, certificate check) but connects elsewhere.
  // Only tests set it, to reach local servers under public-looking names.
  std::vector<std::string> connectTo;
  // The schemes a request may use, as libcurl lists them. Only ovk-admin's
  // status publisher adds "http": it reads the community's own game server,
  // whose status endpoint speaks plain HTTP on the game port.
  std::string protocols = "https";
};

// HTTPS only (unless options.protocols says otherwise), certificates checked against the host name, no proxy taken from
// the environment; a response that redirects ends the request with an error
// whose cause is redirectRefused.
std::shared_ptr<HTTPClient> newBufferedClient(const BufferedClientOptions& options, std::string redirectRefused);

}  // namespace ovk::net
