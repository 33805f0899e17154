/*
 * Reads the host from the text itself and takes the scheme, port and fragment from libcurl's parse
 * of the same text. The authority is cut out first, then user information, brackets, zone and port
 * are stripped from the host. A separate copy without the zone decides whether the authority
 * counts as encoded.
 */
#include "net/written_url.h"

#include <algorithm>

#include "common/text.h"
#include "net/url.h"

namespace ovk::net {

namespace {

bool encodedByte(char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

std::optional<WrittenURL> readWrittenURL(std::string_view text, WrittenURLOptions options) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || text.substr(colon + 1, 2) != "//") return std::nullopt;
  auto u = URL::parse(text);
  if (!u) return std::nullopt;

  WrittenURL w;
  w.scheme = lowerASCII(u->part(URL::Part::Scheme).value_or(""));
  const std::string_view rest = text.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  w.authority = std::string(authority);

  std::string_view host = authority;
  // The last "@" ends the user information, so "a@b@host" gives "host".
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // The bytes that count for `encoded`: all of the authority but a zone.
  std::string unzoned(authority);
  if (host.starts_with('[')) {
    w.bracketed = true;
    auto close = host.find(']');
    // Without a closing bracket the host is left empty.
    host = close == std::string_view::npos ? std::string_view() : host.substr(1, close - 1);
    if (auto zoneAt = host.find("%25"); options.zones && zoneAt != std::string_view::npos) {
      w.zone = std::string(host.substr(zoneAt + 3));
      // host is still a view into authority, so the pointer difference is its offset: in
      // "[fe80::1%25eth0]" that is 1 + 7 = 8, and 7 bytes are erased. This must come before host
      // is shortened.
      const auto zoneStart = static_cast<std::size_t>(host.data() - authority.data()) + zoneAt;
      unzoned.erase(zoneStart, host.size() - zoneAt);
      host = host.substr(0, zoneAt);
    }
  } else {
    host = host.substr(0, host.find(':'));
  }
  w.host = std::string(host);
  w.encoded = std::any_of(unzoned.begin(), unzoned.end(), encodedByte);

  w.port = u->part(URL::Part::Port).value_or("");
  w.hasUserInfo = authority.find('@') != std::string_view::npos || u->part(URL::Part::User).has_value() ||
                  u->part(URL::Part::Password).has_value();
  w.hasFragment = !u->part(URL::Part::Fragment).value_or("").empty();
  return w;
}

}  // namespace ovk::net
