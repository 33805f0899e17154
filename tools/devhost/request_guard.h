// Which requests the dev host serves. It listens on loopback, but any web
// page open in a browser on the same machine can still reach it: by a simple
// cross-site POST, or through a name of its own that resolves to 127.0.0.1
// (DNS rebinding). Only the dev host's own address, its own pages and JSON
// bodies get through.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ovk::devhost {

struct Refusal {
  int status;          // 403 or 415
  std::string reason;  // one line for the response body
};

struct RequestFacts {
  std::string_view method;
  std::string_view path;
  std::string_view host;         // the Host header, empty when absent
  std::optional<std::string_view> origin;
  std::string_view contentType;  // empty when absent
};

// Nothing when the request may be served; otherwise why not.
std::optional<Refusal> refuseRequest(const RequestFacts& r, int port);

}  // namespace ovk::devhost
