// The address in a socket address, read the same way on both systems
// (sockaddr.h brings each system's types).
#include <cstring>

#include "platform/net.h"
#include "platform/sockaddr.h"

namespace ovk::platform {

std::optional<IPAddress> socketAddressIP(int family, const void* addr, std::size_t length) {
  IPAddress ip;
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

}  // namespace ovk::platform
