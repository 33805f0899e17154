// The acceptance test for every address the community client may fetch and
// for every address that arrives in a remote configuration.
#pragma once
#include <string_view>

#include "common/ip_address.h"

namespace ovk::community {

inline constexpr std::size_t kMaxAddressBytes = 2048;

// A public HTTPS address on the default port: no user information, no
// fragment, not localhost, no loopback/private/unspecified/link-local literal.
bool validNetworkHTTPS(std::string_view address);

// Loopback, private, unspecified or link-local unicast; an IPv4-mapped IPv6
// address is judged as the IPv4 address it carries.
bool ipIsNonPublic(const IPAddress& ip);

// Whether "link:open" may hand the link to the browser: an https URL with a
// host and no user information.
bool openableLink(std::string_view link);

}  // namespace ovk::community
