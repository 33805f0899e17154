// HTTP/2 is used when the server offers it in the TLS handshake. nghttpd
// (an HTTP/2-only server) plays the package host on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "https_server.h"
#include "package_fixture.h"
#include "temp_dir.h"
#include "servercache/download.h"

namespace ovk::servercache {
namespace {

using namespace std::chrono_literals;

// Lets the kernel choose: the zeroed address asks for port 0, getsockname reads back the number
// that was given, and closing the socket frees it for the server to bind.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

// Owns an nghttpd child process. The constructor returns once the server accepts a TCP connection,
// or with port() at 0 when it never did, so callers check the port before use.
class Nghttpd {
 public:
  Nghttpd(const test::CertFiles& cert, const std::string& docroot) {
    port_ = freeLoopbackPort();
    pid_ = ::fork();
    // The child either becomes nghttpd or leaves through _exit, which skips the test program's
    // exit handlers and destructors. The parent sees a failed exec only as a port that never
    // answers.
    if (pid_ == 0) {
      std::string port = std::to_string(port_);
      ::execlp("nghttpd", "nghttpd", "-a", "127.0.0.1", "-d", docroot.c_str(), port.c_str(), cert.key.c_str(),
               cert.cert.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    auto lo = *parseIPAddress("127.0.0.1");
    // A refused dial returns quickly, so 500 tries with 10 ms pauses give the server about five
    // seconds to come up.
    for (int i = 0; i < 500; ++i) {
      if (platform::dialTCP(lo, static_cast<std::uint16_t>(port_), 1s, nullptr)) return;
      std::this_thread::sleep_for(10ms);
    }
    // pid_ is kept, so the destructor still ends and reaps a child that never answered.
    port_ = 0;
  }
  ~Nghttpd() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(Http2, PackageDownloadOverHttp2) {
  ASSERT_EQ(::system("command -v nghttpd >/dev/null 2>&1"), 0) << "nghttpd missing: run scripts/deps.sh test";
  test::TempDir dir;
  test::TestPKI pki(dir.path());
  ASSERT_TRUE(platform::makeDirs(dir / "www"));
  const std::string package = test::randomBytes(700000, 11);
  {
    auto f = platform::openFile(dir / "www/pkg.zip", platform::OpenMode::Truncate);
    ASSERT_TRUE(f && f->writeAll(package));
  }
  // Declared after dir, so the server is stopped before the folder with its certificate and
  // document root is removed.
  Nghttpd server(pki.issue("server", test::kTestHosts), dir / "www");
  ASSERT_NE(server.port(), 0);

  net::GuardedClientOptions o;
  o.caFile = pki.caFile();
  // The client is given a documentation address for the host name, and the dialer below ignores
  // that target and connects to the loopback port.
  o.resolver = [](const CancelToken&, const std::string&, std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*parseIPAddress("198.51.100.20")};
  };
  const int port = server.port();
  o.dialer = [port](const CancelToken& c, const net::DialTarget&, std::chrono::milliseconds limit) {
    return platform::dialTCP(*parseIPAddress("127.0.0.1"), static_cast<std::uint16_t>(port), limit,
                             [&c] { return c.canceled(); });
  };
  // A plain get comes first because the download returns only a Status, which cannot show the
  // protocol version.
  auto r = cacheHTTPClient(10s, o)->get(CancelToken(), {"https://cdn.example.test/pkg.zip", {}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->httpVersion, 2);
  EXPECT_EQ(r->contentLength, static_cast<std::int64_t>(package.size()));
  // The head was all this exchange had to show, so its body is dropped unread.
  r->body.reset();

  auto m = test::manifestFor(package, "https://cdn.example.test/pkg.zip");
  auto client = cacheHTTPClient(kDownloadTimeout, o);
  auto st = cacheDownloadWithClient(CancelToken(), dir / "ovk-cache-x.zip", m, nullptr, *client);
  EXPECT_TRUE(st) << st.error().message;
}

}  // namespace
}  // namespace ovk::servercache
