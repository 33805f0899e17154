#include "community/url_parts.h"

#include <algorithm>

#include "net/url.h"

namespace ovk::community {

namespace {

using net::URL;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The authority as written: between "scheme://" and the first of "/?#".
std::string_view rawAuthority(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return {};
  auto rest = text.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host as written: after any user information, before the port, without
// the brackets of an IPv6 literal. Empty when the authority names none (libcurl
// would skip extra slashes in "https:///host" and find one).
std::string_view rawHost(std::string_view authority) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::optional<URLParts> parseURLParts(std::string_view text) {
  // RFC 3986 only has a host where "//" follows the scheme; libcurl would
  // also take "https:/host" or "https:host" as naming a host.
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || text.substr(colon + 1, 2) != "//") return std::nullopt;

  auto u = URL::parse(text);
  if (!u) return std::nullopt;

  URLParts p;
  p.scheme = lower(u->part(URL::Part::Scheme).value_or(""));
  const std::string_view authority = rawAuthority(text);
  p.host = std::string(rawHost(authority));
  p.hostEncoded = std::any_of(authority.begin(), authority.end(),
                              [](char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; });
  p.port = u->part(URL::Part::Port).value_or("");
  // Any "@" in the authority is user information, even an empty one
  // ("https://@host"), which the parser may not report as a user.
  p.hasUserInfo = rawAuthority(text).find('@') != std::string_view::npos || u->part(URL::Part::User).has_value() ||
                  u->part(URL::Part::Password).has_value();
  p.hasFragment = !u->part(URL::Part::Fragment).value_or("").empty();
  return p;
}

}  // namespace ovk::community
