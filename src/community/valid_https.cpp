#include "community/valid_https.h"

#include <algorithm>
#include <string>

#include "community/ip_literal.h"
#include "community/url_parts.h"

namespace ovk::community {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool validNetworkHTTPS(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddressBytes) return false;
  if (address.find_first_of(std::string_view("\r\n\t \\\"'<>", 9)) != std::string_view::npos) return false;
  auto url = parseURLParts(address);
  if (!url) return false;
  if (url->scheme != "https") return false;
  if (url->hasUserInfo) return false;
  if (url->host.empty()) return false;
  if (url->hasFragment) return false;
  if (url->hostEncoded) return false;

  std::string host = url->host;
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "localhost." is the same name as "localhost" to every resolver.
  if (host.size() > 1 && host.back() == '.') host.pop_back();
  if (host == "localhost" || endsWith(host, ".localhost")) return false;
  if (auto ip = parseIPLiteral(host); ip && ipIsNonPublic(*ip)) return false;

  return url->port.empty() || url->port == "443";
}

bool openableLink(std::string_view link) {
  auto url = parseURLParts(link);
  return url && url->scheme == "https" && !url->host.empty() && !url->hasUserInfo;
}

}  // namespace ovk::community
