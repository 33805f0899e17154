#include "request_guard.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"

namespace ovk::devhost {

namespace {

// The addresses this dev host answers as: the loopback it is bound to.
bool ownAuthority(std::string_view authority, int port) {
  const std::string a = lowerASCII(authority);
  const std::string p = ":" + std::to_string(port);
  return a == "127.0.0.1" + p || a == "localhost" + p;
}

bool takesJSONBody(std::string_view method, std::string_view path) {
  return method == "POST" && (path == "/call" || path == "/dialog");
}

}  // namespace

std::optional<Refusal> refuseRequest(const RequestFacts& r, int port) {
  if (!ownAuthority(r.host, port)) return Refusal{403, "Host must be this dev host's own loopback address"};
  if (r.origin) {
    constexpr std::string_view kScheme = "http://";
    const std::string origin = lowerASCII(*r.origin);
    if (!origin.starts_with(kScheme) || !ownAuthority(std::string_view(origin).substr(kScheme.size()), port)) {
      return Refusal{403, "requests from other origins are refused"};
    }
  }
  if (takesJSONBody(r.method, r.path)) {
    std::string_view type = r.contentType.substr(0, r.contentType.find(';'));
    if (lowerASCII(trim(type, " \t")) != "application/json") return Refusal{415, "the body must be application/json"};
  }
  return std::nullopt;
}

}  // namespace ovk::devhost
