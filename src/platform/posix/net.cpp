#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net_wait.h"

namespace ovk::platform {

namespace {

std::string withPort(const IPAddress& ip, std::uint16_t port) {
  return ip.v6 ? "[" + ip.text() + "]:" + std::to_string(port) : ip.text() + ":" + std::to_string(port);
}

LookupAnswer systemLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  const int sysErr = errno;
  LookupAnswer answer;
  if (rc != 0) {
    answer.failure = rc == EAI_SYSTEM ? std::strerror(sysErr) : ::gai_strerror(rc);
    return answer;
  }
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (auto ip = socketAddressIP(p->ai_family, p->ai_addr, p->ai_addrlen)) answer.addrs.push_back(*ip);
  }
  ::freeaddrinfo(res);
  return answer;
}

}  // namespace

// getaddrinfo cannot be interrupted; the wait for it can.
Result<std::vector<IPAddress>> resolveHost(const std::string& host, std::chrono::milliseconds limit,
                                           const CancelCheck& canceled) {
  return waitForLookup(
      host, [host] { return systemLookup(host); }, limit, canceled);
}

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled) {
  const std::string what = "dial tcp " + withPort(ip, port);
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (ip.v6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(port);
    std::memcpy(&sa->sin6_addr, ip.bytes.data(), 16);
    len = sizeof(sockaddr_in6);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    std::memcpy(&sa->sin_addr, ip.bytes.data(), 4);
    len = sizeof(sockaddr_in);
  }
  Socket sock(::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (sock.fd() < 0) return Error(what + ": " + std::strerror(errno));
  if (::connect(sock.fd(), reinterpret_cast<sockaddr*>(&ss), len) == 0) return sock;
  if (errno != EINPROGRESS) return Error(what + ": " + std::strerror(errno));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (canceled && canceled()) return canceledError(what);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return Error(what + ": i/o timeout", ErrorKind::Timeout);
    pollfd p{sock.fd(), POLLOUT, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min(left, kCancelPoll).count()));
    if (n < 0 && errno != EINTR) return Error(what + ": " + std::strerror(errno));
    if (n > 0) break;
  }
  int err = 0;
  socklen_t errLen = sizeof err;
  if (::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) err = errno;
  if (err != 0) return Error(what + ": " + std::strerror(err));
  return sock;
}

}  // namespace ovk::platform
