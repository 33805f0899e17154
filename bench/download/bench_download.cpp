// Times the launcher's package download (guarded HTTPS client, 128 KiB writes,
// flush, then one SHA-256 pass) against `curl -o` followed by `sha256sum` of
// the same file from the same local HTTPS server, and prints the ratio.
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "servercache/download.h"
#include "test_pki.h"

using namespace ovk;
using namespace ovk::servercache;
using Clock = std::chrono::steady_clock;

namespace {

// Fills the package with cheap pseudo-random bytes (so nothing on the way can
// compress it) and returns its SHA-256.
std::string makePackage(const std::string& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  // Xorshift maps zero to zero, so the state has to start from something else. The fixed start
  // also gives the same bytes on every run.
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (std::uint64_t done = 0; done < size;) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last block is cut to what is left: a size of 2.5 MiB would be written as 1, 1 and 0.5
    // MiB. The sizes main passes are whole MiB, so there each block goes out in full.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    // Hashing the bytes as they are written saves reading the file back. The digest ends up in the
    // manifest as the package's expected SHA-256.
    EVP_DigestUpdate(ctx, block.data(), n);
    done += n;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < len; ++i) {
    // High half first, so the byte 0xAF becomes "af"; SHA-256 gives 64 characters.
    s += hex[md[i] >> 4];
    s += hex[md[i] & 15];
  }
  return s;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sorts its own copy, so the caller's timings keep their round order. Three timings give the
// middle one; four give index 2, the higher of the two in the middle.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::uint64_t size = mib << 20;

  char tmpl[] = "/tmp/ovk-bench-download-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so tmpl must be a writable array and dir can be
  // copied from it only afterwards.
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string pkgPath = dir + "/served.bin";
  std::printf("making a %llu MiB package...\n", static_cast<unsigned long long>(mib));
  const std::string sha = makePackage(pkgPath, size);
  const test::TestPKI pki(dir);
  // Issued for the host name in the URL: curl checks the certificate against that name even though
  // --resolve sends the connection to loopback.
  const test::CertFiles cert = pki.issue("server", {"cdn.example.test"});

  httplib::SSLServer server(cert.cert.c_str(), cert.key.c_str());
  server.Get("/pkg", [&](const httplib::Request&, httplib::Response& res) {
    // The content provider runs after this handler has returned, so its copies of the shared
    // pointers keep the file and buffer alive. Each request opens its own stream and so has its
    // own read position.
    auto file = std::make_shared<std::ifstream>(pkgPath, std::ios::binary);
    auto buf = std::make_shared<std::vector<char>>(256 * 1024);
    res.set_content_provider(size, "application/zip",
                             [file, buf](std::size_t off, std::size_t len, httplib::DataSink& sink) {
                               file->seekg(static_cast<std::streamoff>(off));
                               // Hands over at most 256 KiB a call; httplib calls again with a
                               // later offset until the announced size is sent.
                               file->read(buf->data(), static_cast<std::streamsize>(std::min(len, buf->size())));
                               return sink.write(buf->data(), static_cast<std::size_t>(file->gcount()));
                             });
  });
  // The system picks the port, so binding comes before the URL, the dialer and the curl command,
  // which all need the number.
  int port = server.bind_to_any_port("127.0.0.1");
  // Listening blocks until stop(), hence the thread. The wait below keeps server start-up out of
  // the first round's time.
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "https://cdn.example.test:" + std::to_string(port) + "/pkg";

  net::GuardedClientOptions options;
  options.caFile = pki.caFile();
  // The name answers a documentation address; the dialer carries it to the
  // loopback server. Nothing leaves the machine.
  options.resolver = [](const CancelToken&, const std::string&,
                        std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*parseIPAddress("203.0.113.10")};
  };
  options.dialer = [port](const CancelToken& c, const net::DialTarget&, std::chrono::milliseconds limit) {
    return platform::dialTCP(*parseIPAddress("127.0.0.1"), static_cast<std::uint16_t>(port), limit,
                             [&c] { return c.canceled(); });
  };
  cacheManifest m{"bench", "", static_cast<std::int64_t>(size), url, sha};

  const std::string ours = dir + "/ovk-cache-bench.zip";
  const std::string theirs = dir + "/curl.bin";
  // --fail turns an HTTP error into a failing exit code, so && skips the hash and the round is
  // reported as failed. --noproxy keeps proxy settings in the environment from diverting the
  // transfer.
  const std::string curlCmd = "curl -sS --fail --noproxy '*' --cacert " + pki.caFile() +
                              " --resolve cdn.example.test:" + std::to_string(port) + ":127.0.0.1 -o " + theirs + " " +
                              url + " && sha256sum " + theirs + " >/dev/null";
  std::vector<double> oursT, curlT;
  for (int r = 0; r < rounds; ++r) {
    std::remove(ours.c_str());
    auto t0 = Clock::now();
    auto st = cacheDownload(CancelToken(), ours, m, nullptr, options);
    auto t1 = Clock::now();
    if (!st) {
      std::fprintf(stderr, "download failed: %s\n", st.error().message.c_str());
      // Stop comes first, as it makes the listening call return and lets join finish. Destroying a
      // thread that is still joinable would terminate the program.
      server.stop();
      t.join();
      return 1;
    }
    oursT.push_back(seconds(t1 - t0));
    std::remove(ours.c_str());

    std::remove(theirs.c_str());
    t0 = Clock::now();
    // The shell's own start counts towards this time, as does sha256sum, which reads the finished
    // file again.
    int rc = std::system(curlCmd.c_str());
    t1 = Clock::now();
    if (rc != 0) {
      std::fprintf(stderr, "curl + sha256sum failed (%d)\n", rc);
      server.stop();
      t.join();
      return 1;
    }
    curlT.push_back(seconds(t1 - t0));
    std::remove(theirs.c_str());
    std::printf("round %d: launcher %.2f s, curl+sha256sum %.2f s\n", r + 1, oursT.back(), curlT.back());
  }
  // The handler opens the package anew for each request, so the server ends before the file is
  // removed.
  server.stop();
  t.join();
  std::remove(pkgPath.c_str());
  std::system(("rm -rf " + dir).c_str());

  const double a = median(oursT), b = median(curlT);
  std::printf("download+verify of %llu MiB: launcher %.2f s (%.0f MiB/s), curl -o + sha256sum %.2f s (%.0f MiB/s)\n",
              static_cast<unsigned long long>(mib), a, static_cast<double>(mib) / a, b, static_cast<double>(mib) / b);
  // Below 1 the launcher is faster; 2.10 s against 2.00 s gives 1.05, just at the goal.
  std::printf("ratio launcher / (curl + sha256sum): %.3f  (goal <= 1.05)\n", a / b);
  return 0;
}
