#include <sys/stat.h>

#include <filesystem>

#include "platform/net.h"

namespace ovk::platform {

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
