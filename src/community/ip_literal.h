// Literal IP addresses in host names, and which of them are not public.
// Host names are never resolved here: only what the text itself says counts.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovk::community {

// 16 bytes; an IPv4 address is held in its IPv6-mapped form (::ffff:a.b.c.d),
// so that both spellings of the same address are judged alike.
using IPAddress = std::array<std::uint8_t, 16>;

// An IPv4 address in any spelling inet_aton takes (hex, octal, fewer than
// four parts) or an IPv6 address (without brackets or zone); nothing when the
// text is anything else, such as a host name.
std::optional<IPAddress> parseIPLiteral(std::string_view text);

// Loopback, private, unspecified or link-local unicast.
bool ipIsNonPublic(const IPAddress& ip);

}  // namespace ovk::community
