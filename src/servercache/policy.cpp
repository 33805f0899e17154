#include "servercache/policy.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "net/written_url.h"

namespace ovk::servercache {

namespace {

Error refuse(std::string_view msg) { return Error(std::string(msg)); }

bool inV4(const std::array<std::uint8_t, 4>& b, std::uint8_t a0, std::uint8_t mask0, std::uint8_t a1 = 0,
          std::uint8_t mask1 = 0) {
  return (b[0] & mask0) == a0 && (b[1] & mask1) == a1;
}

bool refusedV4(const std::array<std::uint8_t, 4>& b) {
  const bool allZero = b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
  const bool broadcast = b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255;
  return allZero || broadcast || inV4(b, 127, 0xff) ||  // loopback
         inV4(b, 10, 0xff) ||                           // private
         inV4(b, 172, 0xff, 16, 0xf0) ||                // private 172.16/12
         inV4(b, 192, 0xff, 168, 0xff) ||               // private
         inV4(b, 169, 0xff, 254, 0xff) ||               // link-local
         inV4(b, 224, 0xf0);                            // multicast
}

bool refusedV6(const std::array<std::uint8_t, 16>& b) {
  bool allZero = std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
  bool loopback = std::all_of(b.begin(), b.end() - 1, [](std::uint8_t x) { return x == 0; }) && b[15] == 1;
  return allZero || loopback || (b[0] & 0xfe) == 0xfc ||  // unique local fc00::/7
         (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||       // link-local fe80::/10
         b[0] == 0xff;                                    // multicast
}

}  // namespace

bool cacheRefusedAddress(const IPAddress& ip) {
  if (auto v4 = ip.ipv4()) return refusedV4(*v4);
  return refusedV6(ip.bytes);
}

Status cacheHTTPS(std::string_view url) {
  if (url.size() > kMaxDownloadURLBytes) return refuse(kMsgNotPublicHTTPS);
  if (url.find('\0') != std::string_view::npos) return refuse(kMsgNotPublicHTTPS);
  auto u = net::readWrittenURL(url, {.zones = true});
  if (!u || u->scheme != "https" || u->host.empty() || u->hasUserInfo || u->hasFragment) {
    return refuse(kMsgNotPublicHTTPS);
  }

  // Judged as written: libcurl's reading decodes escapes and rewrites numeric
  // spellings, and IDN turns fullwidth digits into ASCII ones, so a check of
  // its host would not be a check of what gets resolved.
  if (u->encoded) return refuse(kMsgNotPublicHTTPS);
  // A zone makes the address a link-scoped one that is not a plain literal;
  // it goes on and is judged with its zone as a (dotless) host name.
  std::string host = u->host;
  if (u->zone) {
    host += '%';
    host += *u->zone;
  } else if (u->bracketed ? parseIPAddress(host).has_value() : isDottedDecimalIPv4(host)) {
    return refuse(kMsgIPLiteral);
  }
  std::string name = lowerASCII(host);
  if (name == "localhost" || name.ends_with(".localhost")) return refuse(kMsgLocalHost);
  if (name.find('.') == std::string::npos) return refuse(kMsgLocalHost);
  // Any other spelling a resolver reads as a number ("127.1", "0x7f.0.0.1",
  // "0177.0.0.1") is an address literal too.
  std::string_view bare = name;
  if (bare.ends_with('.')) bare.remove_suffix(1);
  if (parseIPAddress(bare)) return refuse(kMsgIPLiteral);
  return {};
}

}  // namespace ovk::servercache
