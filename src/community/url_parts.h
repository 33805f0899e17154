// The parts of an absolute URL as libcurl's URL parser sees them. Every use of
// an address (the request itself included) goes through the same parser, so
// what is checked is what would be connected to.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ovk::community {

struct URLParts {
  std::string scheme;  // folded to lower case
  // The host as written in the address, without brackets or port: what the
  // resolver will be given. libcurl's own reading rewrites numeric spellings
  // and percent escapes, so checks on it would not judge what is dialled.
  std::string host;
  // The authority holds "%" or a byte >= 0x80: an escape or an international
  // spelling that libcurl or the resolver may turn into another host.
  bool hostEncoded = false;
  std::string port;    // "" when absent or empty
  bool hasUserInfo = false;
  bool hasFragment = false;  // a non-empty fragment
};

// Nothing when the text is not an absolute URL with an authority ("//").
std::optional<URLParts> parseURLParts(std::string_view text);

}  // namespace ovk::community
