// Times cacheInstall of a package of many small files (a server cache is
// mostly small streamed assets) into an empty FiveM folder against
// `unzip -q` of the same archive into an empty folder. The two alternate over
// several rounds (which goes first alternates too), so that a busy neighbour
// weighs on both alike; the medians and their spread are printed, the ratio
// of the medians last. The installation includes what unzip does not do: the
// SHA-256 of the package, the header validation pass and the swap.
// Usage: ovk-bench-install [files] [rounds]
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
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

// User and system time of this process (its threads) or of its finished children.
double cpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  auto sec = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Median, lowest and highest of the timings.
std::tuple<double, double, double> spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 7);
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

  std::vector<double> oursCpu, theirsCpu;
  auto installOnce = [&](int round) -> double {
    const std::string app = base + "/app" + std::to_string(round);
    (void)pf::makeDirs(app, 0700);
    std::system("sync");
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    auto t0 = Clock::now();
    auto s = sc::cacheInstall(app, pkg, m, [] { return ovk::Status(); });
    const double took = seconds(Clock::now() - t0);
    oursCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu0);
    if (!s) {
      std::fprintf(stderr, "install failed: %s\n", s.error().message.c_str());
      std::exit(1);
    }
    (void)pf::removeAll(app);
    return took;
  };
  auto unzipOnce = [&](int round) -> double {
    const std::string out = base + "/unzip" + std::to_string(round);
    std::system("sync");
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    auto t0 = Clock::now();
    int rc = std::system(("unzip -q '" + pkg + "' -d '" + out + "'").c_str());
    const double took = seconds(Clock::now() - t0);
    theirsCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu0);
    if (rc != 0) {
      std::fprintf(stderr, "unzip failed\n");
      std::exit(1);
    }
    (void)pf::removeAll(out);
    return took;
  };

  std::printf("package: %d files, %.1f MiB uncompressed, %.1f MiB archive; %d rounds\n", files, bytes / 1048576.0,
              m.Size / 1048576.0, rounds);
  std::vector<double> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      ours.push_back(installOnce(round));
      theirs.push_back(unzipOnce(round));
    } else {
      theirs.push_back(unzipOnce(round));
      ours.push_back(installOnce(round));
    }
    std::printf("round %d: cacheInstall %.3f s (cpu %.3f s)   unzip -q %.3f s (cpu %.3f s)\n", round + 1, ours.back(),
                oursCpu.back(), theirs.back(), theirsCpu.back());
  }
  (void)pf::removeAll(base);
  auto [oursMed, oursLo, oursHi] = spread(ours);
  auto [unzipMed, unzipLo, unzipHi] = spread(theirs);
  std::printf("cacheInstall: median %.3f s (%.3f-%.3f), cpu %.3f s\n", oursMed, oursLo, oursHi,
              std::get<0>(spread(oursCpu)));
  std::printf("unzip -q:     median %.3f s (%.3f-%.3f), cpu %.3f s\n", unzipMed, unzipLo, unzipHi,
              std::get<0>(spread(theirsCpu)));
  std::printf("ratio: %.2fx (goal <= 1.00x)\n", oursMed / unzipMed);
  return 0;
}
