// The missing runtime accepted: Microsoft's loader finds no runtime under
// Wine, the player says Yes, and the bootstrapper comes from a local HTTPS
// server. It runs only when its Authenticode signature is valid, chains to
// a trusted root (the test CA, trusted for the test's length) and names the
// expected signer; each bootstrapper is win_child.exe, which records its
// arguments when it runs, signed with osslsigncode.
#include <gtest/gtest.h>
#include <httplib.h>
#include <wincrypt.h>

#include <functional>
#include <string>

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

// The test CA among the current user's trusted roots while the object lives.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pemFile) {
    auto pem = platform::readFile(pemFile);
    if (!pem) return;
    DWORD size = 0;
    ::CryptStringToBinaryA(pem->c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(pem->c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                                nullptr, nullptr)) {
      return;
    }
    store_ = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store_) {
      ::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    }
  }
  ~TrustedRoot() {
    if (added_) ::CertDeleteCertificateFromStore(added_);
    if (store_) ::CertCloseStore(store_, 0);
  }
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;
  bool ok() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

// osslsigncode (a Linux program, started through Wine) signs a copy.
bool sign(const CertFiles& by, const std::string& in, const std::string& out) {
  const std::string cmd = "osslsigncode sign -certs '" + unixPathOf(by.cert) + "' -key '" + unixPathOf(by.key) +
                          "' -h sha256 -n 'Orvanel test' -in '" + unixPathOf(in) + "' -out '" + unixPathOf(out) +
                          ".part' >/dev/null 2>&1 && mv '" + unixPathOf(out) + ".part' '" + unixPathOf(out) + "'";
  if (!startUnixProgram(L"/bin/sh", {"-c", cmd})) return false;
  return waitLong([&] { return platform::readFile(out).has_value(); });
}

struct Outcome {
  int exit = -2;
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
  int served = 0;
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
  out.stderrText = platform::readFile(tmp / "stderr.txt").value_or("");
  out.ranWith = platform::readFile(tmp / "ran.txt");
  EXPECT_EQ(served, 1);
  return out;
}

TEST(RuntimeBootstrap, RunsOnlyABootstrapperSignedByTheExpectedTrustedPublisher) {
  TempDir tmp;
  TestPKI signing(tmp / "signing");
  TrustedRoot root(signing.caFile());
  ASSERT_TRUE(root.ok());
  const std::string plain = besideThisProgram("win_child.exe");
  struct Case {
    std::string name;
    std::optional<CertFiles> signer;
    bool runs;
  };
  const Case cases[] = {
      {"unsigned", std::nullopt, false},
      {"self-signed", signing.codeSigner("self", "Microsoft Corporation", false), false},
      {"other-publisher", signing.codeSigner("other", "Someone Else", true), false},
      {"microsoft", signing.codeSigner("microsoft", "Microsoft Corporation", true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = plain;
    if (c.signer) {
      file = tmp / (c.name + ".exe");
      ASSERT_TRUE(sign(*c.signer, plain, file));
    }
    Outcome o = runWith(file);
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
