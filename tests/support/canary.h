// A loopback TCP listener: tests point refused connections at it and then
// check that it saw none, or point a connection that must stay on this
// machine at it and wait for it to arrive. Berkeley sockets on Linux,
// Winsock on Windows.
#pragma once
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ovk::test {

class CanaryListener {
 public:
  CanaryListener() {
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    fd_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ::ioctlsocket(fd_, FIONBIO, &nonBlocking);
    int len = sizeof(sockaddr_in);
#else
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    socklen_t len = sizeof(sockaddr_in);
#endif
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~CanaryListener() { closeSocket(fd_); }
  CanaryListener(const CanaryListener&) = delete;
  CanaryListener& operator=(const CanaryListener&) = delete;

  int port() const { return port_; }
  // Connections that reached the listener so far.
  int accepted() {
    for (;;) {
      auto c = ::accept(fd_, nullptr, nullptr);
      if (c == kNoSocket) return count_;
      closeSocket(c);
      ++count_;
    }
  }
  // Whether a connection has reached the listener within the limit (each is
  // closed as it is taken).
  bool connectionWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (accepted() == 0) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
#ifdef _WIN32
  using Handle = SOCKET;
  static constexpr Handle kNoSocket = INVALID_SOCKET;
  static void closeSocket(Handle s) { ::closesocket(s); }
#else
  using Handle = int;
  static constexpr Handle kNoSocket = -1;
  static void closeSocket(Handle s) { ::close(s); }
#endif
  Handle fd_ = kNoSocket;
  int port_ = 0;
  int count_ = 0;
};

}  // namespace ovk::test
