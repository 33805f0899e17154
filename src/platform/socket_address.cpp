// The address in a socket address, read and filled the same way on both
// systems (sockaddr.h brings each system's types).
#include <cstring>

#include "platform/net.h"
#include "platform/sockaddr.h"

namespace ovk::platform {

std::optional<IPAddress> socketAddressIP(int family, const void* addr, std::size_t length) {
  IPAddress ip;
  // The length is checked before the cast, so a buffer too short for its family gives nullopt
  // unread.
  if (family == AF_INET && length >= sizeof(sockaddr_in)) {
    std::memcpy(ip.bytes.data(), &static_cast<const sockaddr_in*>(addr)->sin_addr, 4);
    return ip;
  }
  if (family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    ip.v6 = true;
    std::memcpy(ip.bytes.data(), &static_cast<const sockaddr_in6*>(addr)->sin6_addr, 16);
    return ip;
  }
  return std::nullopt;
}

std::size_t fillSocketAddress(const IPAddress& ip, std::uint16_t port, sockaddr_storage& out) {
  // Zeroed because the IPv6 branch sets neither flow info nor scope id.
  out = sockaddr_storage{};
  if (ip.v6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
    sa->sin6_family = AF_INET6;
    // Network order: port 443 (0x01BB) is stored as bytes 01 BB.
    sa->sin6_port = htons(port);
    std::memcpy(&sa->sin6_addr, ip.bytes.data(), 16);
    return sizeof(sockaddr_in6);
  }
  auto* sa = reinterpret_cast<sockaddr_in*>(&out);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(port);
  std::memcpy(&sa->sin_addr, ip.bytes.data(), 4);
  // The IPv4 structure's size, not the larger storage's.
  return sizeof(sockaddr_in);
}

}  // namespace ovk::platform
