#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace ovk::platform {

namespace {

constexpr std::chrono::milliseconds kCancelPoll{50};

Error canceledError(std::string_view what) { return Error(std::string(what) + ": dibatalkan.", ErrorKind::Canceled); }

std::string withPort(const IPAddress& ip, std::uint16_t port) {
  return ip.v6 ? "[" + ip.text() + "]:" + std::to_string(port) : ip.text() + ":" + std::to_string(port);
}

// getaddrinfo cannot be interrupted, so it runs on a thread of its own that
// the caller may stop waiting for; the shared state outlives whoever leaves.
// Lookups given up on that still run: each keeps a thread inside getaddrinfo
// until the system's own time-outs end it (about half a minute with a dead DNS
// server). Past the cap a new lookup fails at once rather than pile up more.
std::atomic<int> abandonedLookups{0};
constexpr int kMaxAbandonedLookups = 8;

struct Lookup {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting (time limit or cancel)
  int rc = 0;
  int sysErr = 0;  // errno of the lookup's own thread, for EAI_SYSTEM
  std::vector<IPAddress> addrs;
};

void runLookup(const std::shared_ptr<Lookup>& l, const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  const int sysErr = errno;
  std::vector<IPAddress> out;
  for (addrinfo* p = res; rc == 0 && p; p = p->ai_next) {
    IPAddress ip;
    if (p->ai_family == AF_INET) {
      auto* sa = reinterpret_cast<sockaddr_in*>(p->ai_addr);
      std::memcpy(ip.bytes.data(), &sa->sin_addr, 4);
    } else if (p->ai_family == AF_INET6) {
      auto* sa = reinterpret_cast<sockaddr_in6*>(p->ai_addr);
      ip.v6 = true;
      std::memcpy(ip.bytes.data(), &sa->sin6_addr, 16);
    } else {
      continue;
    }
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  if (res) ::freeaddrinfo(res);
  std::lock_guard lock(l->mu);
  l->rc = rc;
  l->sysErr = sysErr;
  l->addrs = std::move(out);
  l->done = true;
  if (l->abandoned) --abandonedLookups;
  l->cv.notify_all();
}

// Stops waiting for a lookup still running (its lock held).
void abandon(Lookup& l) {
  l.abandoned = true;
  ++abandonedLookups;
}

}  // namespace

Result<std::vector<IPAddress>> resolveHost(const std::string& host, std::chrono::milliseconds limit,
                                           const CancelCheck& canceled) {
  const std::string what = "lookup " + host;
  if (canceled && canceled()) return canceledError(what);
  if (abandonedLookups.load() >= kMaxAbandonedLookups) {
    return Error(what + ": earlier lookups still unanswered", ErrorKind::Timeout);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto lookup = std::make_shared<Lookup>();
  std::thread(runLookup, lookup, host).detach();
  std::unique_lock lock(lookup->mu);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (lookup->cv.wait_for(lock, std::clamp(left, std::chrono::milliseconds::zero(), kCancelPoll),
                            [&] { return lookup->done; })) {
      break;
    }
    if (canceled && canceled()) {
      abandon(*lookup);
      return canceledError(what);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      abandon(*lookup);
      return Error(what + ": no answer after " + std::to_string(limit.count()) + " ms", ErrorKind::Timeout);
    }
  }
  if (lookup->rc != 0) {
    std::string reason = lookup->rc == EAI_SYSTEM ? std::strerror(lookup->sysErr) : ::gai_strerror(lookup->rc);
    return Error(what + ": " + reason);
  }
  return std::move(lookup->addrs);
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
