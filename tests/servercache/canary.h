// A loopback TCP listener that nobody should ever reach: tests point refused
// connections at it and then check that it saw none.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovk::test {

class CanaryListener {
 public:
  CanaryListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 16);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~CanaryListener() { ::close(fd_); }
  CanaryListener(const CanaryListener&) = delete;
  CanaryListener& operator=(const CanaryListener&) = delete;

  int port() const { return port_; }
  // Connections that reached the listener so far.
  int accepted() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return count_;
      ::close(c);
      ++count_;
    }
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int count_ = 0;
};

}  // namespace ovk::test
