// The missing runtime accepted: Microsoft's loader finds no runtime under
// Wine, the player says Yes, and the bootstrapper comes from a local HTTPS
// server. It runs only when its Authenticode signature is valid, chains to a
// root the system trusts and names the expected signer. The bootstrappers are
// win_child.exe (which records its arguments when it runs), signed by
// shell_test.sh with a throw-away CA that Wine trusts inside the test's mount
// namespace, and found in OVK_TEST_SIGNED.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/windows/win32.h"
#include "program_process.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "win_support.h"

namespace ovk::test {
namespace {

constexpr std::string_view kRefused = "Pemasang runtime WebView2 tidak bertanda tangan Microsoft yang sah";
constexpr std::string_view kStillMissing = "Runtime Microsoft Edge WebView2 masih belum terpasang setelah pemasangan";

bool waitLong(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    ::Sleep(100);
  }
  return false;
}

// The Windows path of a file in the Unix folder OVK_TEST_SIGNED names.
std::string signedFile(const std::string& name) {
  std::string dir = platform::getEnv("OVK_TEST_SIGNED");
  std::string out = "Z:" + dir + "/" + name;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

struct Outcome {
  int exit = -2;
  int served = 0;
  std::string stderrText;
  std::optional<std::string> ranWith;
};

// One start of the probe against a server that hands out `bootstrapper`,
// the player answering Yes.
Outcome runWith(const std::string& bootstrapper) {
  TempDir tmp;
  TestPKI pki(tmp / "tls");
  const CertFiles tls = pki.issue("server", {"cdn.example.test"});
  httplib::SSLServer server(tls.cert.c_str(), tls.key.c_str());
  const std::string body = platform::readFile(bootstrapper).value_or("");
  std::atomic<int> served{0};
  server.Get("/MicrosoftEdgeWebview2Setup.exe", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(body, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });

  ProgramOptions o;
  o.args = {"https://cdn.example.test/MicrosoftEdgeWebview2Setup.exe", std::to_string(port), pki.caFile()};
  o.env["OVK_CHILD_RECORD"] = tmp / "ran.txt";
  o.env["LOCALAPPDATA"] = tmp / "local";
  o.stdoutFile = tmp / "stdout.txt";
  o.stderrFile = tmp / "stderr.txt";
  Outcome out;
  auto p = ProgramProcess::start(besideThisProgram("ovk-bootstrap-probe.exe"), o);
  if (p) {
    HWND box = nullptr;
    if (waitLong([&] { return (box = ::FindWindowW(L"#32770", L"Orvanel Launcher")) != nullptr; })) {
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    }
    out.exit = p->wait();
  }
  server.stop();
  listener.join();
  out.served = served;
  out.stderrText = platform::readFile(tmp / "stderr.txt").value_or("");
  out.ranWith = platform::readFile(tmp / "ran.txt");
  return out;
}

TEST(RuntimeBootstrap, RunsOnlyABootstrapperSignedByTheExpectedTrustedPublisher) {
  if (platform::getEnv("OVK_TEST_SIGNED").empty()) GTEST_SKIP() << "no signed bootstrappers (shell_test.sh)";
  struct Case {
    std::string file;
    bool runs;
  };
  const Case cases[] = {
      {"unsigned.exe", false},
      {"self.exe", false},   // "Microsoft Corporation", signed by itself
      {"other.exe", false},  // a trusted CA's, but another publisher
      {"microsoft.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome o = runWith(signedFile(c.file));
    EXPECT_EQ(o.served, 1);
    // Exit 1 either way: no runtime appears under Wine even after a run.
    EXPECT_EQ(o.exit, 1);
    if (c.runs) {
      ASSERT_TRUE(o.ranWith.has_value()) << o.stderrText;
      EXPECT_EQ(*o.ranWith, "/silent\n/install\n");
      EXPECT_NE(o.stderrText.find(kStillMissing), std::string::npos) << o.stderrText;
    } else {
      EXPECT_FALSE(o.ranWith.has_value());
      EXPECT_NE(o.stderrText.find(kRefused), std::string::npos) << o.stderrText;
    }
  }
}

}  // namespace
}  // namespace ovk::test
