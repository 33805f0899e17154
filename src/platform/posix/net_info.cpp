#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/net.h"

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

// The way "ip netns identify" tells: a file in /run/netns is our namespace.
bool inOwnNetworkNamespace() {
  struct stat self {};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
    struct stat ns {};
    if (stat(e.path().c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) return true;
  }
  return false;
}

}  // namespace ovk::platform
