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

// A connected socket, closed when the object goes away.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// One plain TCP connect within limit; Timeout / Canceled kinds as they occur.
Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled);

}  // namespace ovk::platform
