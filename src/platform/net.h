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

#include "common/result.h"

namespace ovk::platform {

// One IP address. IPv4 addresses use the first four bytes; an IPv6 address
// keeps its 16 bytes as given (an IPv4-mapped one stays v6 here).
struct IPAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  std::string text() const;  // "a.b.c.d" or the compressed IPv6 form
  bool operator==(const IPAddress&) const = default;
};

// A numeric address without zone or brackets: IPv4 in any spelling inet_aton
// takes (hex, octal, fewer than four parts: what a resolver would connect
// to), or IPv6. Nothing else.
std::optional<IPAddress> parseIPAddress(std::string_view text);

// Exactly four decimal parts of 0..255 ("203.0.113.10").
bool isDottedDecimalIPv4(std::string_view text);

// Polled while waiting so the wait can end at once when the caller gives up.
using CancelCheck = std::function<bool()>;

// Every IPv4 and IPv6 address of host in the system resolver's order.
// A cancelled wait gives an ErrorKind::Canceled error.
Result<std::vector<IPAddress>> resolveHost(const std::string& host, const CancelCheck& canceled);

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
