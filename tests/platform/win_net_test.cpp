// Winsock resolution and dialling, on this machine's loopback only.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "platform/net.h"

namespace p = ovk::platform;
using namespace std::chrono_literals;

namespace {

// A listening loopback socket on a free port.
class Listener {
 public:
  Listener() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed port makes bind pick a free one, which getsockname reads back into sa below.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(s_, 4);
    // Goes in as the size of sa and comes back as the length written, so it has to be a variable.
    int len = sizeof sa;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }
  // The destructor calls this again after a test has closed early; the reset handle turns that
  // second call into a no-op.
  void close() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

ovk::IPAddress loopback() {
  ovk::IPAddress ip;
  ip.bytes[0] = 127;
  ip.bytes[3] = 1;
  return ip;
}

}  // namespace

TEST(WindowsNet, ResolvesThroughTheSystemResolver) {
  auto addrs = p::resolveHost("localhost", 10s, {});
  ASSERT_TRUE(addrs.ok()) << addrs.error().message;
  ASSERT_FALSE(addrs->empty());
  // Which loopback family the resolver returns, and in what order, depends on the machine, so one
  // match is enough.
  EXPECT_TRUE(std::any_of(addrs->begin(), addrs->end(),
                          [](const auto& ip) { return ip.text() == "127.0.0.1" || ip.text() == "::1"; }));

  auto numeric = p::resolveHost("203.0.113.10", 10s, {});
  ASSERT_TRUE(numeric.ok()) << numeric.error().message;
  ASSERT_EQ(numeric->size(), 1u);
  EXPECT_EQ((*numeric)[0].text(), "203.0.113.10");

  // The callback asks to cancel from the start; the same name resolved above, so the failure comes
  // from it.
  auto canceled = p::resolveHost("localhost", 10s, [] { return true; });
  ASSERT_FALSE(canceled.ok());
  EXPECT_TRUE(canceled.error().canceled());
}

TEST(WindowsNet, DialsAndReportsRefusal) {
  Listener listener;
  // Nothing calls accept: the system completes the connection into the listen backlog.
  auto sock = p::dialTCP(loopback(), listener.port(), 5s, {});
  ASSERT_TRUE(sock.ok()) << sock.error().message;
  EXPECT_GE(sock->fd(), 0);

  const std::uint16_t port = listener.port();
  listener.close();
  // With the listener gone the port refuses, which must not be reported as the 5 s limit running
  // out.
  auto refused = p::dialTCP(loopback(), port, 5s, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().timeout()) << refused.error().message;
  EXPECT_NE(refused.error().message.find("dial tcp 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << refused.error().message;
}
