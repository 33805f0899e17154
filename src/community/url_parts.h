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
  std::string host;    // without brackets or zone; IPv4 in dotted decimal
  std::string port;    // "" when absent or empty
  bool hasUserInfo = false;
  bool hasFragment = false;  // a non-empty fragment
};

// Nothing when the text is not an absolute URL with an authority ("//").
std::optional<URLParts> parseURLParts(std::string_view text);

}  // namespace ovk::community
