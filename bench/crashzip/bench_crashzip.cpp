// Times crashZIP on a dump-like file (zero pages, repeated structures and
// incompressible stretches, as process memory is) against `zip -6`, best of
// three runs each, and prints the ratios and both archive sizes. CPU time
// (user + system) is compared as well as wall time: on a busy machine the
// wall clock mostly measures the other programs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "crash/crash.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string dumpLike(std::size_t mib) {
  std::mt19937_64 gen(42);
  std::string out;
  out.reserve(mib << 20);
  while (out.size() < (mib << 20)) {
    std::string page(4096, '\0');
    switch (gen() % 4) {
      case 0:
        break;  // untouched memory
      case 1:   // tables of small records
        for (std::size_t i = 0; i + 8 <= page.size(); i += 8) {
          auto v = (gen() & 0xFFFF) | 0x7FF600000000ull;
          page.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
        }
        break;
      case 2:  // text
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = "citizen-scripting-core.dll\\GTA5 "[i % 32];
        break;
      default:  // compressed or encrypted data
        for (auto& c : page) c = static_cast<char>(gen());
    }
    out += page;
  }
  return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(int who) {
  struct rusage ru {};
  ::getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  char tmpl[] = "/tmp/ovk-bench-crashzip-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const std::string dump = ovk::platform::joinPath(dir, "bench.dmp");
  {
    auto f = ovk::platform::openFile(dump, ovk::platform::OpenMode::Truncate);
    if (!f || !f->writeAll(dumpLike(mib))) return 1;
  }
  const std::string ours = ovk::platform::joinPath(dir, "ours.zip");
  const std::string theirs = ovk::platform::joinPath(dir, "theirs.zip");

  double best = 1e9, bestZip = 1e9, cpu = 1e9, cpuZip = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    double c0 = cpuSeconds(RUSAGE_SELF);
    if (auto st = ovk::crash::crashZIP(dump, ours); !st) {
      std::fprintf(stderr, "crashZIP: %s\n", st.error().message.c_str());
      return 1;
    }
    cpu = std::min(cpu, cpuSeconds(RUSAGE_SELF) - c0);
    best = std::min(best, seconds(Clock::now() - t0));
    (void)ovk::platform::removeFile(theirs);
    t0 = Clock::now();
    c0 = cpuSeconds(RUSAGE_CHILDREN);
    if (std::system(("zip -q -6 -j '" + theirs + "' '" + dump + "'").c_str()) != 0) return 1;
    cpuZip = std::min(cpuZip, cpuSeconds(RUSAGE_CHILDREN) - c0);
    bestZip = std::min(bestZip, seconds(Clock::now() - t0));
  }
  auto size = [](const std::string& p) {
    auto st = ovk::platform::statEntry(p);
    return st ? static_cast<double>(st->size) : 0.0;
  };
  std::printf("dump %zu MiB\n", mib);
  std::printf("crashZIP   wall %.3f s  cpu %.3f s  archive %.1f MiB\n", best, cpu, size(ours) / (1 << 20));
  std::printf("zip -6     wall %.3f s  cpu %.3f s  archive %.1f MiB\n", bestZip, cpuZip, size(theirs) / (1 << 20));
  std::printf("crashZIP / zip: wall %.2f, cpu %.2f, size %.3f\n", best / bestZip, cpu / cpuZip,
              size(ours) / size(theirs));
  (void)ovk::platform::removeAll(dir);
  return 0;
}
