// The cache service's commands against real folders, a real settings store
// and real packages, with the window, HTTP client and process runner doubled:
// the fixtures shared by the tests of both systems and the Linux-only ones.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "env_override.h"
#include "fakes.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/download.h"
#include "servercache/service.h"
#include "servercache/tree.h"
#include "settings/store.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace ovk::test {

namespace sc = ovk::servercache;
namespace pf = ovk::platform;
using nlohmann::json;

// The fake HTTP client looks resources up by these exact addresses. The package address is the
// same for all versions, so publishing a second version replaces the bytes that the first one
// served.
inline const std::string kManifestURL = "https://cdn.example.com/manifest.json";
inline const std::string kPackageURL = "https://cdn.example.com/pkg.zip";

// The service is built once in SetUp(), but its hooks read fivem, manifestURL and requireClosed
// from the fixture whenever they are called. A test can therefore change the circumstances between
// two commands by assigning to a member.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default download folder is expected below this home (see cacheDir()), which keeps the
    // packages inside the temp folder and out of the real profile.
    env.set("USERPROFILE", home);
    ASSERT_TRUE(pf::makeDirs(app, 0700));
    auto s = ovk::settings::NewStore(t / "appdata/ovk-launcher/settings.json");
    ASSERT_TRUE(s.ok()) << s.error().message;
    store = *s;
    sc::CacheServiceDeps deps;
    deps.shell = &shell;
    deps.store = store;
    deps.game.fiveMPath = [this] { return fivem; };
    deps.game.requireClosed = [this] { return requireClosed(); };
    deps.manifestURL = [this] { return manifestURL; };
    deps.runner = runner;
    deps.httpClient = http.factory();
    svc = std::make_unique<sc::CacheService>(std::move(deps));
  }
  // The service goes first because its hooks capture the fixture. Its requireClosed may also use
  // promises of a derived fixture, and those are destroyed before the members of this class.
  void TearDown() override { svc.reset(); }

  ovk::Result<json> call(const std::string& name, std::vector<std::string> args = {}) { return svc->Call(name, args); }
  // An unexpected success comes back as "<ok ...>" with the answer in it, so comparing it with an
  // expected message fails and shows what the command returned.
  std::string error(const std::string& name, std::vector<std::string> args = {}) {
    auto r = call(name, std::move(args));
    return r.ok() ? "<ok " + r->dump() + ">" : r.error().message;
  }

  // Builds a package, publishes it and its manifest; answers the manifest.
  sc::cacheManifest publish(const std::vector<ovk::test::ZipEntry>& entries, const std::string& version = "1.0.0",
                            std::int64_t stallAt = -1) {
    // The version is part of the name so that publishing 2.0.0 leaves built-1.0.0.zip on disk,
    // where a test can read it again.
    const std::string built = t / ("built-" + version + ".zip");
    ovk::test::writeZip(built, entries);
    auto m = ovk::test::manifestFor(built, version);
    m.URL = kPackageURL;
    // The last field is the byte count at which the fake stalls the body; -1 sends it whole.
    http.set(kPackageURL, {200, *pf::readFile(built), stallAt});
    http.set(kManifestURL, {200, sc::toJSON(m).dump(), -1});
    return m;
  }
  sc::cacheManifest publishBig(std::int64_t stallAt = -1, const std::string& version = "1.0.0") {
    return publish({ovk::test::fileEntry("big.bin", std::string(400000, 'b'))}, version, stallAt);
  }

  // Waits until the download task has written `bytes` (it then stalls).
  void waitForBytes(std::int64_t bytes) {
    // Running out of time is not reported here: the loop just ends, and the caller's next
    // expectation has to catch it.
    auto until = std::chrono::steady_clock::now() + ovk::test::kPatience;
    while (sc::cacheFileSize(packagePath()) < bytes && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The folder the package goes to unless the player picked another.
  std::string cacheDir() const { return pf::joinPath(home, "Downloads", "OVKCache"); }
  // Tests also write packages to this path themselves, to start from a partial or complete
  // download without using HTTP.
  std::string packagePath(const std::string& version = "1.0.0") const {
    return pf::joinPath(cacheDir(), "ovk-cache-" + version + ".zip");
  }

  // The order matters: home and app are built from t, and fivem from app, so t has to be
  // initialized first.
  ovk::test::TempDir t;
  ovk::test::EnvOverride env;
  std::string home = t / "home";
  std::string app = t / "FiveM.app";
  // What the game lookup answers. Empty means that FiveM was not found; app keeps the real path so
  // that a test can put it back.
  std::string fivem = app;
  std::string manifestURL = kManifestURL;
  std::function<Status()> requireClosed = [] { return Status(); };
  std::shared_ptr<ovk::settings::Store> store;
  ovk::test::FakeShell shell;
  ovk::test::FakeHTTP http;
  std::shared_ptr<ovk::test::FakeRunner> runner = std::make_shared<ovk::test::FakeRunner>();
  std::unique_ptr<sc::CacheService> svc;
};

// Fills the folders of both kinds with known sizes: 10 + 5 = 15 bytes for "fivem" and 7 + 3 = 10
// bytes for "server".
class CleanTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    for (const auto& [rel, bytes] : std::vector<std::pair<std::string, int>>{{"data/cache/a/b.bin", 10},
                                                                             {"data/nui-storage/x", 5},
                                                                             {"data/server-cache/y", 7},
                                                                             {"data/server-cache-priv/z/z", 3}}) {
      ASSERT_TRUE(pf::makeDirs(pf::parentPath(pf::joinPath(app, rel)), 0700));
      ovk::test::writeFile(pf::joinPath(app, rel), std::string(static_cast<std::size_t>(bytes), 'x'));
    }
    ASSERT_TRUE(pf::makeDirs(backup, 0700));
    ovk::test::writeFile(pf::joinPath(backup, "old"), "kept");
    ASSERT_TRUE(store->Set(ovk::settings::kCacheInstalled, std::string("1.0.0")));
  }
  // The name begins with that of the live folder beside it, so cleaning that matched on the prefix
  // would delete the backup and fail the test.
  std::string backup = pf::joinPath(app, "data", "server-cache-priv.ovk-backup-20260101T000000.000000000");
};

}  // namespace ovk::test
