// ovk-admin pack: what it refuses, what it writes, and that the launcher
// installs what it writes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <random>

#include "admin_run.h"
#include "file_times.h"
#include "grow_file.h"
#include "links.h"
#include "platform/fs.h"
#include "servercache/install.h"
#include "servercache/manifest.h"
#include "servercache/tree.h"

namespace {

using ovk::test::AdminProcess;
using ovk::test::AdminRun;
using ovk::test::runAdmin;
using ovk::test::TempDir;
using ovk::test::writeFile;
namespace platform = ovk::platform;

const std::string kURLBase = "https://unduh.orvanel-senmire.id/ovk";

void put(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(platform::makeDirs(platform::parentPath(path), 0755));
  writeFile(path, bytes);
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// A tree with nested and empty folders, an empty file and a file of a few MiB.
void fillTree(const std::string& root) {
  put(root + "/resources/ovk_map/stream/senmire.ymap", randomBytes(3 * 1024 * 1024 + 17, 1));
  put(root + "/resources/ovk_map/fxmanifest.lua", "fx_version 'cerulean'\ngame 'gta5'\n");
  put(root + "/resources/ovk_phone/html/index.html", std::string(200000, 'x'));
  put(root + "/empty.txt", "");
  put(root + "/Caché ünïcode.txt", "nama dengan huruf non-ASCII\n");
  ASSERT_TRUE(platform::makeDirs(root + "/kosong/juga-kosong", 0755));
}

// Every item below root: path -> bytes, folders as "<dir>".
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  (void)ovk::servercache::cacheWalk(root, [&](const ovk::servercache::TreeItem& item) -> ovk::Status {
    out[item.rel] = item.isDir ? "<dir>" : ovk::test::readFile(item.path);
    return {};
  });
  return out;
}

AdminRun pack(const std::string& src, const std::string& out, std::map<std::string, std::string> env = {}) {
  return runAdmin({"pack", src, out, "--version", "2026.12.15", "--url-base", kURLBase, "--updated", "2026-12-15"},
                  env);
}

// Linux only: every offender here is something a Windows folder cannot
// hold (a device name, a trailing dot, two names differing only in case) or
// that Wine cannot show (a link to a file, a pipe); an admin packs such
// trees on Linux.
#ifndef _WIN32
TEST(AdminPack, RefusesEveryOffenderAndWritesNothing) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
    std::vector<std::string> named;  // each must appear in one message
  };
  const std::vector<Case> cases = {
      {"symbolic link", [](const std::string& s) { ASSERT_EQ(symlink("/etc/hostname", (s + "/tautan").c_str()), 0); },
       {"/tautan: a symbolic link"}},
      {"FIFO", [](const std::string& s) { ASSERT_EQ(mkfifo((s + "/sub/pipa").c_str(), 0600), 0); },
       {"sub/pipa: a named pipe"}},
      {"reserved device name", [](const std::string& s) { put(s + "/sub/con.txt", "x"); },
       {"sub/con.txt: a name is unsafe on Windows"}},
      {"case-insensitive duplicate", [](const std::string& s) { put(s + "/A.txt", "1"); put(s + "/a.txt", "2"); },
       {"/a.txt: differs only in letter case from \"A.txt\""}},
      {"name ending in a dot", [](const std::string& s) { put(s + "/titik./isi.txt", "x"); },
       {"/titik.: a name is unsafe on Windows"}},
      {"all at once",
       [](const std::string& s) {
         ASSERT_EQ(symlink("sub", (s + "/tautan").c_str()), 0);
         ASSERT_EQ(mkfifo((s + "/pipa").c_str(), 0600), 0);
         put(s + "/sub/CON.txt", "x");
         put(s + "/Dup.bin", "1");
         put(s + "/dup.BIN", "2");
         put(s + "/akhir.", "x");
       },
       {"/tautan: a symbolic link", "/pipa: a named pipe", "sub/CON.txt: a name is unsafe", "/dup.BIN: differs only",
        "/akhir.: a name is unsafe", "5 item(s) the launcher would refuse"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    const std::string src = t / "src", out = t / "out";
    put(src + "/sub/baik.txt", "boleh");
    c.make(src);
    AdminRun r = pack(src, out);
    EXPECT_EQ(r.code, 1) << c.name << "\n" << r.err;
    for (const auto& n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << c.name << ": " << n << "\n" << r.err;
    EXPECT_EQ(r.err.find("baik.txt"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_FALSE(ovk::test::exists(out)) << c.name;
  }
}
#endif

TEST(AdminPack, SameTreeGivesSameBytesAndTheLauncherInstallsIt) {
  TempDir t;
  const std::string src = t / "src";
  fillTree(src);
  AdminRun first = pack(src, t / "out1", {{"TZ", "UTC"}});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "");  // not a terminal: no progress line

  // Other modification times and another time zone change nothing.
  ovk::test::setModified(src + "/empty.txt", 1000000000);
  AdminRun second = pack(src, t / "out2", {{"TZ", "Asia/Jakarta"}});
  ASSERT_EQ(second.code, 0) << second.err;
  const std::string zip1 = ovk::test::readFile(t / "out1/ovk-cache-2026.12.15.zip");
  EXPECT_GT(zip1.size(), 3u * 1024 * 1024);
  EXPECT_EQ(zip1, ovk::test::readFile(t / "out2/ovk-cache-2026.12.15.zip"));
  EXPECT_EQ(ovk::test::readFile(t / "out1/manifest.json"), ovk::test::readFile(t / "out2/manifest.json"));
  // Nothing but the two files: no temporary names left behind.
  auto listed = platform::listDir(t / "out1");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);

  auto m = ovk::servercache::cacheParseManifest(ovk::test::readFile(t / "out1/manifest.json"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Version, "2026.12.15");
  EXPECT_EQ(m->Updated, "2026-12-15");
  EXPECT_EQ(m->URL, kURLBase + "/ovk-cache-2026.12.15.zip");
  EXPECT_EQ(m->Size, static_cast<std::int64_t>(zip1.size()));
  AdminRun checked =
      runAdmin({"check-manifest", t / "out1/manifest.json", "--package", t / "out1/ovk-cache-2026.12.15.zip"});
  EXPECT_EQ(checked.code, 0) << checked.err;

  // The launcher's own installation puts back the tree, byte for byte.
  const std::string app = t / "FiveM.app";
  ASSERT_TRUE(platform::makeDirs(app, 0755));
  auto installed = ovk::servercache::cacheInstall(app, t / "out1/ovk-cache-2026.12.15.zip", *m,
                                                  [] { return ovk::Status(); });
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(snapshot(app + "/data/server-cache-priv"), snapshot(src));
}

// The package's bytes and manifest in OUT_DIR.
std::string zipIn(const std::string& out) { return ovk::test::readFile(out + "/ovk-cache-2026.12.15.zip"); }

TEST(AdminPack, AnOutputFolderInsideTheTreeIsLeftOut) {
  TempDir t;
  const std::string src = t / "src";
  put(src + "/resources/a/fxmanifest.lua", "fx_version 'cerulean'\n");
  put(src + "/readme.txt", "halo\n");
  AdminRun outside = pack(src, t / "outside");
  ASSERT_EQ(outside.code, 0) << outside.err;

  // Twice into src/out: the second run finds the first one's package and
  // manifest in the tree, and still packs the same tree.
  for (int run = 0; run < 2; ++run) {
    AdminRun r = pack(src, src + "/out");
    ASSERT_EQ(r.code, 0) << run << "\n" << r.err;
    EXPECT_NE(r.out.find("left out out/: the output folder"), std::string::npos) << r.out;
    EXPECT_EQ(zipIn(src + "/out"), zipIn(t / "outside")) << run;
  }
  // Named through a link and "..": still the same folder.
  ASSERT_NE(ovk::test::makeFolderLink(t / "via", src), ovk::test::LinkKind::None);
  AdminRun linked = pack(src, t / "via/resources/../out");
  ASSERT_EQ(linked.code, 0) << linked.err;
  EXPECT_EQ(zipIn(src + "/out"), zipIn(t / "outside"));

  AdminRun same = pack(src, t / "via");
  EXPECT_EQ(same.code, 1);
  EXPECT_NE(same.err.find("via: is SOURCE_DIR itself"), std::string::npos) << same.err;
}

TEST(AdminPack, AFileThatDeflatesPastTheLaunchersRatioIsStored) {
  TempDir t;
  const std::string src = t / "src";
  put(src + "/stream/kosong.bin", "");
  ASSERT_TRUE(ovk::test::growFile(src + "/stream/kosong.bin", 100u * 1024 * 1024));  // 100 MiB of zeros
  put(src + "/stream/kecil.txt", std::string(100000, 'x'));
  AdminRun r = pack(src, t / "out");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("storing stream/kosong.bin uncompressed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("kecil.txt"), std::string::npos) << r.out;

  // The launcher verifies and installs it.
  auto m = ovk::servercache::cacheParseManifest(ovk::test::readFile(t / "out/manifest.json"));
  ASSERT_TRUE(m);
  EXPECT_GT(m->Size, 100 * 1024 * 1024);
  const std::string app = t / "FiveM.app";
  ASSERT_TRUE(platform::makeDirs(app, 0755));
  auto installed =
      ovk::servercache::cacheInstall(app, t / "out/ovk-cache-2026.12.15.zip", *m, [] { return ovk::Status(); });
  ASSERT_TRUE(installed) << installed.error().message;
  auto st = platform::lstatEntry(app + "/data/server-cache-priv/stream/kosong.bin");
  ASSERT_TRUE(st && st->exists);
  EXPECT_EQ(st->size, 100u * 1024 * 1024);
}

// Linux only: Wine shows a Unix link to a file as the file itself, so the
// swap would show nothing there.
#ifndef _WIN32
TEST(AdminPack, AFileSwappedForALinkWhilePackingIsRefused) {
  TempDir t;
  const std::string src = t / "src", out = t / "out";
  // Written first and slow to deflate: the swap lands while it is packed.
  put(src + "/a-besar.bin", randomBytes(32u * 1024 * 1024, 7));
  put(src + "/z-biasa.txt", std::string(64, 'b'));
  put(t / "rahasia.txt", std::string(64, 's'));  // the same size, outside the tree
  ASSERT_EQ(symlink((t / "rahasia.txt").c_str(), (t / "tautan").c_str()), 0);

  AdminProcess packing({"pack", src, out, "--version", "2026.12.15", "--url-base", kURLBase});
  bool swapped = false;
  while (packing.running()) {
    auto listed = platform::listDir(out);
    if (listed && !listed->empty()) {
      // One step, so the tree never lacks the file.
      ASSERT_EQ(rename((t / "tautan").c_str(), (src + "/z-biasa.txt").c_str()), 0);
      swapped = true;
      break;
    }
  }
  AdminRun r = packing.finish();
  ASSERT_TRUE(swapped) << "the pack ended before the swap: " << r.err;
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.err.find("z-biasa.txt: open "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("is a symbolic link"), std::string::npos) << r.err;
  EXPECT_FALSE(ovk::test::exists(out + "/ovk-cache-2026.12.15.zip"));
  EXPECT_FALSE(ovk::test::exists(out + "/manifest.json"));
}
#endif

TEST(AdminPack, ChecksTheManifestValuesBeforePacking) {
  TempDir t;
  put(t / "src/a.txt", "a");
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"--version", "1 0", "--url-base", kURLBase}, "--version: \"version\" must match"},
      {{"--version", "..", "--url-base", kURLBase}, "--version: \"version\" must not be"},
      {{"--version", "1", "--url-base", "http://unduh.orvanel-senmire.id/"}, "--url-base: the package address"},
      {{"--version", "1", "--url-base", "https://127.0.0.1/"}, "--url-base: the package address"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"pack", t / "src", t / "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    AdminRun r = runAdmin(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_FALSE(ovk::test::exists(t / "out"));
  }
}

TEST(AdminCli, HelpOnEveryVerbAndUsageErrors) {
  for (std::string verb : {"pack", "check-config", "check-status", "check-manifest", "status"}) {
    AdminRun r = runAdmin({verb, "--help"});
    EXPECT_EQ(r.code, 0) << verb;
    EXPECT_EQ(r.out.rfind("usage: ovk-admin " + verb + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  }
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"unpack"},
      {"pack", "src"},
      {"pack", "src", "out", "--version", "1"},
      {"check-config"},
      {"check-config", "a.json", "--bogus", "x"},
      {"check-manifest", "m.json", "--package"},
      {"status", "c.json"},
      {"status", "c.json", "out.json", "--every", "0"},
      {"status", "c.json", "out.json", "--every", "soon"},
      {"status", "c.json", "out.json", "--once", "--once"},
  };
  for (const auto& args : bad) {
    AdminRun r = runAdmin(args);
    EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: ovk-admin"), std::string::npos) << r.err;
  }
}

}  // namespace
