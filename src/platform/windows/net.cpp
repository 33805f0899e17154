// Winsock under the same seam as the POSIX sockets: the guarded client's
// policy decides which address to dial; this only resolves and connects.
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "platform/net_wait.h"
#include "platform/windows/win32.h"

namespace ovk::platform {

namespace {

std::string withPort(const IPAddress& ip, std::uint16_t port) {
  return ip.v6 ? "[" + ip.text() + "]:" + std::to_string(port) : ip.text() + ":" + std::to_string(port);
}

Error socketError(std::string_view what, int err) {
  return Error(std::string(what) + ": " + win::systemMessage(static_cast<unsigned long>(err)));
}

// Winsock is started once for the whole process and left running: sockets
// may be in use until the very end.
int startWinsock() {
  static const int rc = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return rc;
}

LookupAnswer systemLookup(const std::string& host) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* res = nullptr;
  LookupAnswer answer;
  if (int rc = ::GetAddrInfoW(win::toWide(host).c_str(), nullptr, &hints, &res); rc != 0) {
    answer.failure = win::systemMessage(static_cast<unsigned long>(rc));
    return answer;
  }
  for (ADDRINFOW* p = res; p; p = p->ai_next) {
    if (auto ip = socketAddressIP(p->ai_family, p->ai_addr, p->ai_addrlen)) answer.addrs.push_back(*ip);
  }
  ::FreeAddrInfoW(res);
  return answer;
}

}  // namespace

// The lookup cannot be interrupted; the wait for it can.
Result<std::vector<IPAddress>> resolveHost(const std::string& host, std::chrono::milliseconds limit,
                                           const CancelCheck& canceled) {
  if (int rc = startWinsock(); rc != 0) return socketError("lookup " + host, rc);
  return waitForLookup(
      host, [host] { return systemLookup(host); }, limit, canceled);
}

// The int of the seam holds the SOCKET: Winsock's socket handles are kernel
// handles, which fit in 32 bits by the system's own rule, and INVALID_SOCKET
// becomes -1.
Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::closesocket(static_cast<SOCKET>(fd_));
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::closesocket(static_cast<SOCKET>(fd_));
}

Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled) {
  const std::string what = "dial tcp " + withPort(ip, port);
  if (int rc = startWinsock(); rc != 0) return socketError(what, rc);
  sockaddr_storage ss{};
  int len = 0;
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
  // Not inherited: a program started meanwhile must not keep the
  // connection open after we close it.
  SOCKET s = ::WSASocketW(ss.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return socketError(what, ::WSAGetLastError());
  Socket sock(static_cast<int>(s));
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return socketError(what, ::WSAGetLastError());
  if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) == 0) return sock;
  if (int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK) return socketError(what, err);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (canceled && canceled()) return canceledError(what);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return Error(what + ": i/o timeout", ErrorKind::Timeout);
    // A refused connect shows in the exception set on Windows, not as
    // writable.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const auto wait = std::min(left, kCancelPoll);
    timeval tv{static_cast<long>(wait.count() / 1000), static_cast<long>((wait.count() % 1000) * 1000)};
    int n = ::select(0, nullptr, &writable, &failed, &tv);
    if (n == SOCKET_ERROR) return socketError(what, ::WSAGetLastError());
    if (n > 0) break;
  }
  int err = 0;
  int errLen = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &errLen) != 0) err = ::WSAGetLastError();
  if (err != 0) return socketError(what, err);
  return sock;
}

}  // namespace ovk::platform
