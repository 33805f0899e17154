// Times the installation of a package of many small files (a server cache is
// mostly small streamed assets) into an empty FiveM folder, two ways, against
// `unzip -q` of the same archive into an empty folder:
//   command  the path the player takes: `cache:install` through App, after
//            `cache:info` loaded the manifest from a local HTTPS server named
//            in the community configuration (verification of the package,
//            header pass, extraction, swap, the installed version recorded);
//   function cacheInstall called directly, as before.
// The three alternate over several rounds (which goes first rotates too), so
// that a busy neighbour weighs on all alike; the medians and their spread are
// printed, the ratios of the medians last. Nothing leaves the machine: the
// configuration's host is connected to the loopback server, and the cache
// client's resolver and dialer do the same for the manifest's host.
// Usage: ovk-bench-install [files] [rounds]
#include <httplib.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "build_settings.h"
#include "game/service.h"
#include "host/app.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "servercache/install.h"
#include "servercache/manifest.h"
#include "settings/keys.h"
#include "test_pki.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sc = ovk::servercache;
namespace pf = ovk::platform;

constexpr const char* kCacheHost = "cdn.example.test";
// What a way's run answers for a round to be measured again.
constexpr int kAgain = -2;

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

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// One way of installing, with its timings.
struct Way {
  const char* name;
  std::function<void(int round)> prepare;  // untimed
  std::function<int(int round)> run;      // timed; 0 when it worked, kAgain to measure again
  std::function<void(int round)> cleanUp;  // untimed
  int cpuWho = RUSAGE_SELF;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round shows as it ends
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 7);
  std::string base = "/tmp/ovk-bench-install-XXXXXX";
  if (const char* t = getenv("TMPDIR"); t && *t) base = std::string(t) + "/ovk-bench-install-XXXXXX";
  if (!mkdtemp(base.data())) return 1;

  // The player's machine: settings naming the download folder and FiveM.
  const std::string fivem = base + "/FiveM.app";
  const std::string target = fivem + "/data/server-cache-priv";
  const std::string downloads = base + "/dl";
  setenv("APPDATA", (base + "/appdata").c_str(), 1);
  setenv("LOCALAPPDATA", (base + "/local").c_str(), 1);
  setenv("USERPROFILE", (base + "/home").c_str(), 1);
  (void)pf::makeDirs(fivem, 0700);
  (void)pf::makeDirs(downloads, 0700);
  (void)pf::makeDirs(base + "/appdata/ovk-launcher", 0700);
  {
    auto ini = pf::openFile(fivem + "/CitizenFX.ini", pf::OpenMode::Truncate);
    auto settings = pf::openFile(base + "/appdata/ovk-launcher/settings.json", pf::OpenMode::Truncate);
    if (!ini || !settings) fail("could not write the settings");
    (void)ini->writeAll("[Game]\nIVPath=C:\\GTAV\n");
    nlohmann::json s = {{std::string(ovk::settings::kCacheDir.name), downloads},
                        {std::string(ovk::settings::kFivemPath.name), fivem}};
    (void)settings->writeAll(s.dump());
  }

  sc::cacheManifest m;
  m.Version = "2026.12.15";
  const std::string pkg = pf::joinPath(downloads, sc::cachePackageFileName(m.Version));
  std::uint64_t bytes = 0;
  if (!writePackage(pkg, files, bytes)) fail("could not write the package");
  m.Size = static_cast<std::int64_t>(pf::statEntry(pkg)->size);
  m.SHA256 = sha256Hex(pkg);
  m.Updated = "2026-12-15T00:00:00Z";

  // The community configuration and the manifest, served over HTTPS.
  const ovk::test::TestPKI pki(base);
  // The configuration's address is a plain https://host/path.
  const std::string_view configURL = ovk::settings_build::kConfigURL;
  const std::string_view hostAndPath = configURL.substr(configURL.find("://") + 3);
  const std::string configHost(hostAndPath.substr(0, hostAndPath.find('/')));
  const std::string configPath(hostAndPath.substr(hostAndPath.find('/')));
  const ovk::test::CertFiles cert = pki.issue("server", {configHost, kCacheHost});
  httplib::SSLServer server(cert.cert.c_str(), cert.key.c_str());
  const int port = server.bind_to_any_port("127.0.0.1");
  // Addresses as the community writes them (no port); the connections go to
  // the local server all the same.
  const std::string manifestURL = "https://" + std::string(kCacheHost) + "/manifest.json";
  m.URL = "https://" + std::string(kCacheHost) + "/paket.zip";
  server.Get(configPath, [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"cachePackage", {{"manifestUrl", manifestURL}}}}.dump(), "application/json");
  });
  server.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(sc::toJSON(m).dump(), "application/json");
  });
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  ovk::host::App::Options options;
  options.network.caFile = pki.caFile();
  options.network.connectTo.push_back(configHost + ":443:127.0.0.1:" + std::to_string(port));
  options.cache.caFile = pki.caFile();
  options.cache.resolver = [](const ovk::CancelToken&, const std::string&,
                              std::chrono::milliseconds) -> ovk::Result<std::vector<ovk::IPAddress>> {
    return std::vector<ovk::IPAddress>{*ovk::parseIPAddress("203.0.113.10")};
  };
  options.cache.dialer = [port](const ovk::CancelToken& c, const ovk::net::DialTarget&,
                                std::chrono::milliseconds limit) {
    return pf::dialTCP(*ovk::parseIPAddress("127.0.0.1"), static_cast<std::uint16_t>(port), limit,
                       [&c] { return c.canceled(); });
  };
  // No window: the progress events go nowhere.
  ovk::host::App app(std::move(options));
  app.startup(nullptr);

  auto emptyTarget = [&](int) {
    if (!pf::removeAll(fivem + "/data")) fail("could not empty the FiveM data folder");
    std::system("sync");
  };
  std::vector<Way> ways = {
      {"cache:install",
       [&](int round) {
         emptyTarget(round);
         auto info = app.Call("cache:info", {});
         // "done" the first time, "installed" after (the version is recorded);
         // either way the page offers the installation.
         const bool ready = info.ok && (info.data["status"] == "done" || info.data["status"] == "installed");
         if (!ready) fail("cache:info: " + info.error + " " + info.data.dump());
       },
       [&](int) {
         auto r = app.Call("cache:install", {});
         // Whether FiveM runs is machine-wide: a test elsewhere on the
         // machine may be running a stand-in FiveM.exe. Such a round is
         // measured again once it has gone.
         if (!r.ok && r.error == ovk::game::kMsgCloseFiveM) return kAgain;
         if (!r.ok) std::fprintf(stderr, "cache:install: %s\n", r.error.c_str());
         return r.ok ? 0 : 1;
       },
       emptyTarget},
      {"cacheInstall",
       emptyTarget,
       [&](int) {
         auto s = sc::cacheInstall(fivem, pkg, m, [] { return ovk::Status(); });
         if (!s) std::fprintf(stderr, "cacheInstall: %s\n", s.error().message.c_str());
         return s ? 0 : 1;
       },
       emptyTarget},
      {"unzip -q",
       [&](int) { std::system("sync"); },
       [&](int round) {
         return std::system(("unzip -q '" + pkg + "' -d '" + base + "/unzip" + std::to_string(round) + "'").c_str());
       },
       [&](int round) { (void)pf::removeAll(base + "/unzip" + std::to_string(round)); },
       RUSAGE_CHILDREN},
  };

  std::printf("package: %d files, %.1f MiB uncompressed, %.1f MiB archive; %d rounds\n", files, bytes / 1048576.0,
              m.Size / 1048576.0, rounds);
  std::vector<std::vector<double>> wall(ways.size()), cpu(ways.size());
  for (int round = 0; round < rounds; ++round) {
    std::string line = "round " + std::to_string(round + 1) + ":";
    for (std::size_t k = 0; k < ways.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % ways.size();
      Way& w = ways[i];
      for (int attempt = 0;; ++attempt) {
        w.prepare(round);
        const double cpu0 = cpuSeconds(w.cpuWho);
        const auto t0 = Clock::now();
        const int rc = w.run(round);
        if (rc == kAgain && attempt < 600) {
          std::this_thread::sleep_for(std::chrono::seconds(1));
          continue;
        }
        if (rc != 0) fail(std::string(w.name) + " failed");
        wall[i].push_back(seconds(Clock::now() - t0));
        cpu[i].push_back(cpuSeconds(w.cpuWho) - cpu0);
        break;
      }
      w.cleanUp(round);
      char part[128];
      std::snprintf(part, sizeof part, "  %s %.3f s (cpu %.3f s)", w.name, wall[i].back(), cpu[i].back());
      line += part;
    }
    std::printf("%s\n", line.c_str());
  }
  app.shutdown();
  server.stop();
  serving.join();
  (void)pf::removeAll(base);

  for (std::size_t i = 0; i < ways.size(); ++i) {
    auto [med, lo, hi] = spread(wall[i]);
    std::printf("%-14s median %.3f s (%.3f-%.3f), cpu %.3f s\n", ways[i].name, med, lo, hi, std::get<0>(spread(cpu[i])));
  }
  const double unzip = std::get<0>(spread(wall[2]));
  std::printf("ratio command path (cache:install through App) / unzip -q: %.2fx (goal <= 1.00x)\n",
              std::get<0>(spread(wall[0])) / unzip);
  std::printf("ratio install function (cacheInstall) / unzip -q:         %.2fx\n",
              std::get<0>(spread(wall[1])) / unzip);
  return 0;
}
