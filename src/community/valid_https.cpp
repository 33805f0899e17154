/*
 * Decides from the text of an address whether the launcher may fetch it or hand it to the browser.
 * Both tests read it through net::readWrittenURL; validNetworkHTTPS adds limits on length,
 * characters, port and, through ipIsNonPublic, literal IP addresses.
 */
#include "community/valid_https.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "net/written_url.h"

namespace ovk::community {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool ipIsNonPublic(const IPAddress& ip) {
  if (auto v4 = ip.ipv4()) {
    auto [a, b, c, d] = *v4;
    if (a == 127 || a == 10) return true;          // loopback, private
    // The mask keeps the upper four bits, so b from 16 to 31 matches: 31 & 0xf0 is 16, but 32 &
    // 0xf0 is 32.
    if (a == 172 && (b & 0xf0) == 16) return true;  // 172.16.0.0/12
    if (a == 192 && b == 168) return true;          // 192.168.0.0/16
    if (a == 169 && b == 254) return true;          // link-local
    return a == 0 && b == 0 && c == 0 && d == 0;    // unspecified
  }
  const auto& x = ip.bytes;
  bool zeroHead = std::all_of(x.begin(), x.end() - 1, [](std::uint8_t v) { return v == 0; });
  if (zeroHead && (x[15] == 0 || x[15] == 1)) return true;  // :: and ::1
  if ((x[0] & 0xfe) == 0xfc) return true;                  // fc00::/7
  // Only the top two bits of the second byte count: fe80 to febf match, fec0 does not.
  return x[0] == 0xfe && (x[1] & 0xc0) == 0x80;            // fe80::/10
}

bool validNetworkHTTPS(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddressBytes) return false;
  if (address.find_first_of(std::string_view("\r\n\t \\\"'<>", 9)) != std::string_view::npos) return false;
  auto url = net::readWrittenURL(address);
  if (!url) return false;
  if (url->scheme != "https") return false;
  if (url->hasUserInfo) return false;
  if (url->host.empty()) return false;
  if (url->hasFragment) return false;
  if (url->encoded) return false;

  std::string host = lowerASCII(url->host);
  // "localhost." is the same name as "localhost" to every resolver.
  if (host.size() > 1 && host.back() == '.') host.pop_back();
  if (host == "localhost" || endsWith(host, ".localhost")) return false;
  // A host that is not an IP literal yields no value here and goes on to the port check.
  if (auto ip = parseIPAddress(host); ip && ipIsNonPublic(*ip)) return false;

  // A written ":443" equals no port at all; ":8443" is refused.
  return url->port.empty() || url->port == "443";
}

bool openableLink(std::string_view link) {
  auto url = net::readWrittenURL(link);
  return url && url->scheme == "https" && !url->host.empty() && !url->hasUserInfo;
}

}  // namespace ovk::community
