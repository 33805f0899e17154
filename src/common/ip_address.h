// IP addresses as the network layer and the policies over it see them. Only
// what the text itself says counts here: host names are never resolved.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovk {

// One IP address. IPv4 addresses use the first four bytes; an IPv6 address
// keeps its 16 bytes as given (an IPv4-mapped one stays v6; ipv4() gives the
// address it stands for).
struct IPAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  std::string text() const;  // "a.b.c.d" or the compressed IPv6 form
  // The IPv4 address itself, or the one an IPv4-mapped IPv6 address carries.
  std::optional<std::array<std::uint8_t, 4>> ipv4() const;
  bool operator==(const IPAddress&) const = default;
};

// A numeric address without zone or brackets: IPv4 in any spelling inet_aton
// takes (hex, octal, fewer than four parts: what a resolver would connect
// to), or IPv6. Nothing else, such as a host name.
std::optional<IPAddress> parseIPAddress(std::string_view text);

// Exactly four decimal parts of 0..255 without leading zeros ("203.0.113.10").
bool isDottedDecimalIPv4(std::string_view text);

}  // namespace ovk
