// Times cacheInstall of a package of many small files (a server cache is
// mostly small streamed assets) into an empty FiveM folder against
// `unzip -q` of the same archive into an empty folder, best of three runs
// each, and prints the ratio. The installation includes what unzip does not
// do: the SHA-256 of the package, the header validation pass and the swap.
#include <openssl/evp.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/install.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sc = ovk::servercache;
namespace pf = ovk::platform;

// Asset-like content: runs of structure with noise, compressing about 2:1.
std::string content(std::mt19937_64& gen, std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = (i % 7 == 0) ? static_cast<char>(gen()) : "YTD\0\x10 ped_"[i % 10];
  return s;
}

bool writePackage(const std::string& path, int files, std::uint64_t& bytes) {
  std::mt19937_64 gen(7);
  std::vector<std::string> data(static_cast<std::size_t>(files));
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return false;
  bytes = 0;
  for (int i = 0; i < files; ++i) {
    auto& d = data[static_cast<std::size_t>(i)];
    d = content(gen, 512 + gen() % 16384);
    bytes += d.size();
    std::string name = "resources/r" + std::to_string(i / 200) + "/stream/asset_" + std::to_string(i) + ".ytd";
    zip_source_t* src = zip_source_buffer(z, d.data(), d.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, 0) < 0) return false;
  }
  return zip_close(z) == 0;
}

std::string sha256Hex(const std::string& path) {
  auto bytes = pf::readFile(path);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes->data(), bytes->size(), md, &len, EVP_sha256(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", md[i]);
    out += hex;
  }
  return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string base = "/tmp/ovk-bench-install-XXXXXX";
  if (const char* t = getenv("TMPDIR"); t && *t) base = std::string(t) + "/ovk-bench-install-XXXXXX";
  if (!mkdtemp(base.data())) return 1;
  const std::string pkg = base + "/ovk-cache-bench.zip";
  std::uint64_t bytes = 0;
  if (!writePackage(pkg, files, bytes)) {
    std::fprintf(stderr, "could not write the package\n");
    return 1;
  }
  sc::cacheManifest m;
  m.Version = "bench";
  m.Size = static_cast<std::int64_t>(pf::statEntry(pkg)->size);
  m.URL = "https://cdn.example.com/p.zip";
  m.SHA256 = sha256Hex(pkg);

  double bestOurs = 1e9, bestUnzip = 1e9;
  for (int run = 0; run < 3; ++run) {
    const std::string app = base + "/app" + std::to_string(run);
    (void)pf::makeDirs(app, 0700);
    std::system("sync");
    auto t0 = Clock::now();
    auto s = sc::cacheInstall(app, pkg, m, [] { return ovk::Status(); });
    auto took = seconds(Clock::now() - t0);
    if (!s) {
      std::fprintf(stderr, "install failed: %s\n", s.error().message.c_str());
      return 1;
    }
    bestOurs = std::min(bestOurs, took);

    const std::string out = base + "/unzip" + std::to_string(run);
    std::system("sync");
    t0 = Clock::now();
    int rc = std::system(("unzip -q '" + pkg + "' -d '" + out + "'").c_str());
    took = seconds(Clock::now() - t0);
    if (rc != 0) {
      std::fprintf(stderr, "unzip failed\n");
      return 1;
    }
    bestUnzip = std::min(bestUnzip, took);
    (void)pf::removeAll(app);
    (void)pf::removeAll(out);
  }
  std::printf("package: %d files, %.1f MiB uncompressed, %.1f MiB archive\n", files, bytes / 1048576.0,
              m.Size / 1048576.0);
  std::printf("cacheInstall: %.3f s   unzip -q: %.3f s   ratio: %.2fx (goal <= 1.30x)\n", bestOurs, bestUnzip,
              bestOurs / bestUnzip);
  (void)pf::removeAll(base);
  return 0;
}
