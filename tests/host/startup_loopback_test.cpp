// The configuration load that startup begins stays on this machine, seen
// from a listening loopback socket (POSIX sockets: Linux only).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "env_override.h"
#include "fake_shell.h"
#include "temp_dir.h"
#include "test_app.h"

// The configuration load that startup begins goes where the test options
// send it: a loopback port (here one that listens, to see the connection
// arrive), never the build's real host.
TEST(AppStartup, ConfigurationLoadStaysOnThisMachine) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  ovk::test::TempDir t;
  ovk::test::EnvOverride env({{"APPDATA", t.path()}});
  ovk::test::FakeShell shell;
  {
    ovk::host::App app(ovk::hosttest::offlineOptions(ntohs(addr.sin_port)));
    app.startup(&shell);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the configuration load never reached the loopback port";
    int conn = ::accept(listener, nullptr, nullptr);
    EXPECT_GE(conn, 0);
    ::close(conn);  // the load fails and falls back to the embedded default
    EXPECT_TRUE(app.Call("config", {}).ok);
  }
  ::close(listener);
}
