// Winsock under the same seam as the POSIX sockets: the guarded client's
// policy decides which address to dial; this only resolves and connects.
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "platform/net_wait.h"
#include "platform/sockaddr.h"
#include "platform/windows/win32.h"

namespace ovk::platform {

namespace {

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

}  // namespace

LookupAnswer systemLookup(const std::string& host) {
  LookupAnswer answer;
  if (int rc = startWinsock(); rc != 0) {
    answer.failure = win::systemMessage(static_cast<unsigned long>(rc));
    return answer;
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* res = nullptr;
  if (int rc = ::GetAddrInfoW(win::toWide(host).c_str(), nullptr, &hints, &res); rc != 0) {
    answer.failure = win::systemMessage(static_cast<unsigned long>(rc));
    return answer;
  }
  answer.addrs = answerAddresses(res);
  ::FreeAddrInfoW(res);
  return answer;
}

void closeSocket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }

Result<Socket> dialTCP(const IPAddress& ip, std::uint16_t port, std::chrono::milliseconds limit,
                       const CancelCheck& canceled) {
  const std::string what = "dial tcp " + hostPortText(ip, port);
  if (int rc = startWinsock(); rc != 0) return socketError(what, rc);
  sockaddr_storage ss;
  const int len = static_cast<int>(fillSocketAddress(ip, port, ss));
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

  auto waited = waitForConnect(what, limit, canceled, [&](std::chrono::milliseconds wait) -> Result<bool> {
    // A refused connect shows in the exception set on Windows, not as
    // writable.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv{static_cast<long>(wait.count() / 1000), static_cast<long>((wait.count() % 1000) * 1000)};
    int n = ::select(0, nullptr, &writable, &failed, &tv);
    if (n == SOCKET_ERROR) return socketError(what, ::WSAGetLastError());
    return n > 0;
  });
  if (!waited) return waited.error();
  int err = 0;
  int errLen = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &errLen) != 0) err = ::WSAGetLastError();
  if (err != 0) return socketError(what, err);
  return sock;
}

}  // namespace ovk::platform
