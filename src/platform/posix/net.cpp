/*
 * Looks up host addresses and opens TCP connections. dialTCP starts a non-blocking connect, waits
 * through waitForConnect, then asks the socket how it went; the socket it returns is still
 * non-blocking. A failed lookup comes back as text inside the answer, not as an Error.
 */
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
#include "platform/sockaddr.h"

namespace ovk::platform {

LookupAnswer systemLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a fixed socket type, getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  // Saved at once, before a later call can change errno; it has meaning only with EAI_SYSTEM.
  const int sysErr = errno;
  LookupAnswer answer;
  if (rc != 0) {
    answer.failure = rc == EAI_SYSTEM ? std::strerror(sysErr) : ::gai_strerror(rc);
    return answer;
  }
  answer.addrs = answerAddresses(res);
  ::freeaddrinfo(res);
  return answer;
}

void closeSocket(int fd) { ::close(fd); }

Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled) {
  const std::string what = "dial tcp " + hostPortText(ip, port);
  sockaddr_storage ss;
  const auto len = static_cast<socklen_t>(fillSocketAddress(ip, port, ss));
  Socket sock(::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (sock.fd() < 0) return Error(what + ": " + std::strerror(errno));
  if (::connect(sock.fd(), reinterpret_cast<sockaddr*>(&ss), len) == 0) return sock;
  if (errno != EINPROGRESS) return Error(what + ": " + std::strerror(errno));

  auto waited = waitForConnect(what, limit, canceled, [&](std::chrono::milliseconds wait) -> Result<bool> {
    pollfd p{sock.fd(), POLLOUT, 0};
    int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) return Error(what + ": " + std::strerror(errno));
    // An interrupted poll leaves n at -1 and so counts as not ready yet, like a poll that ran out
    // of time.
    return n > 0;
  });
  if (!waited) return waited.error();
  int err = 0;
  socklen_t errLen = sizeof err;
  // A writable socket shows only that the attempt has ended; SO_ERROR holds its outcome, 0 when
  // connected.
  if (::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) err = errno;
  if (err != 0) return Error(what + ": " + std::strerror(err));
  return sock;
}

}  // namespace ovk::platform
