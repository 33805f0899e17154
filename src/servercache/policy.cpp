#include "servercache/policy.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "net/url.h"

namespace ovk::servercache {

namespace {

using net::URL;

Error refuse(std::string_view msg) { return Error(std::string(msg)); }

// The authority runs from "://" to the first "/", "?", "#" or "\\".
std::string_view authorityOf(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = url.substr(start + 3);
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

// The host as written, without user information and port; libcurl's parser
// is forgiving with extra slashes ("https:///x" would give host "x"), so the
// raw text decides whether a host was given at all.
bool rawHostEmpty(std::string_view authority) {
  authority = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  if (authority.starts_with('[')) return authority.size() <= 2 || authority[1] == ']';
  return authority.substr(0, authority.rfind(':')).empty();
}

// The host as written: after user information, before the port; an IPv6
// literal keeps its brackets.
std::string_view rawHost(std::string_view authority) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.rfind(':'));
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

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

bool cacheRefusedAddress(const net::IPAddress& ip) {
  if (auto v4 = ip.ipv4()) return refusedV4(*v4);
  return refusedV6(ip.bytes);
}

Status cacheHTTPS(std::string_view url) {
  if (url.size() > kMaxDownloadURLBytes) return refuse(kMsgNotPublicHTTPS);
  if (url.find('\0') != std::string_view::npos) return refuse(kMsgNotPublicHTTPS);
  auto u = URL::parse(url);
  if (!u) return refuse(kMsgNotPublicHTTPS);
  auto scheme = u->part(URL::Part::Scheme);
  if (!scheme || lower(*scheme) != "https") return refuse(kMsgNotPublicHTTPS);
  const std::string_view authority = authorityOf(url);
  if (rawHostEmpty(authority)) return refuse(kMsgNotPublicHTTPS);
  if (authority.find('@') != std::string_view::npos || u->part(URL::Part::User) || u->part(URL::Part::Password)) {
    return refuse(kMsgNotPublicHTTPS);
  }
  if (auto frag = u->part(URL::Part::Fragment); frag && !frag->empty()) return refuse(kMsgNotPublicHTTPS);

  // Judged as written: libcurl's reading decodes escapes and rewrites numeric
  // spellings, and IDN turns fullwidth digits into ASCII ones, so a check of
  // its host would not be a check of what gets resolved.
  std::string_view written = rawHost(authority);
  // A zone makes the address a link-scoped one that is not a plain literal;
  // it goes on and is judged with its zone as a (dotless) host name.
  const bool bracketed = written.starts_with('[');
  const std::string_view zoned = bracketed ? written.substr(1, written.size() - 2) : written;
  const auto zoneAt = bracketed ? zoned.find("%25") : std::string_view::npos;
  const std::string_view outside = bracketed ? zoned.substr(0, zoneAt) : written;
  if (std::any_of(outside.begin(), outside.end(),
                  [](char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; })) {
    return refuse(kMsgNotPublicHTTPS);
  }
  std::string host(outside);
  if (bracketed) {
    if (zoneAt == std::string_view::npos) {
      if (net::parseIPAddress(host)) return refuse(kMsgIPLiteral);
    } else {
      host += '%';
      host += zoned.substr(zoneAt + 3);
    }
  } else if (net::isDottedDecimalIPv4(host)) {
    return refuse(kMsgIPLiteral);
  }
  std::string name = lower(host);
  if (name == "localhost" || name.ends_with(".localhost")) return refuse(kMsgLocalHost);
  if (name.find('.') == std::string::npos) return refuse(kMsgLocalHost);
  // Any other spelling a resolver reads as a number ("127.1", "0x7f.0.0.1",
  // "0177.0.0.1") is an address literal too.
  std::string_view bare = name;
  if (bare.ends_with('.')) bare.remove_suffix(1);
  if (net::parseIPAddress(bare)) return refuse(kMsgIPLiteral);
  return {};
}

}  // namespace ovk::servercache
