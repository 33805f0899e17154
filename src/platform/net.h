// Name resolution and TCP connections behind the OS seam (POSIX in posix/).
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ip_address.h"
#include "common/result.h"
#include "platform/owned.h"

namespace ovk::platform {

// Polled while waiting so the wait can end at once when the caller gives up.
using CancelCheck = std::function<bool()>;

// Every IPv4 and IPv6 address of host in the system resolver's order, waited
// for at most limit: a resolver that does not answer (a dead DNS server) gives
// an ErrorKind::Timeout error then, a cancelled wait an ErrorKind::Canceled
// one at once. A lookup given up on goes on by itself until the system ends
// it, touching nothing of the caller; while too many such lookups are still
// running, a new one fails at once (ErrorKind::Timeout).
Result<std::vector<IPAddress>> resolveHost(const std::string& host, std::chrono::milliseconds limit,
                                           const CancelCheck& canceled);

// Closes a socket the system handed out (close, closesocket).
void closeSocket(int fd);

struct SocketTraits : NumberHandle {
  using Handle = int;
  static void close(int fd) { closeSocket(fd); }
};

// A connected socket, closed when the object goes away. On Windows the int
// holds the SOCKET: Winsock's socket handles are kernel handles, which fit
// in 32 bits by the system's own rule, and INVALID_SOCKET becomes -1.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}

  int fd() const { return fd_.get(); }
  int release() { return fd_.release(); }

 private:
  Owned<SocketTraits> fd_;
};

// One plain TCP connect within limit; Timeout / Canceled kinds as they occur.
Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled);

// The IP address of a socket address the system handed out (a sockaddr of
// `length` bytes, e.g. libcurl's curl_sockaddr); nothing for other families.
std::optional<IPAddress> socketAddressIP(int family, const void* addr, std::size_t length);

// True inside a network namespace a test named ("ip netns add"), where names
// resolve as the test says; never on systems without them.
bool inOwnNetworkNamespace();

}  // namespace ovk::platform
