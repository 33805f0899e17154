// The cache and cleaning commands as the page reaches them: the real host
// behind the dev host, real folders, the embedded default configuration
// (which names no package manifest).
#include <gtest/gtest.h>

#include "devhost_process.h"
#include "temp_dir.h"

using nlohmann::json;
using ovk::test::DevHostProcess;
using ovk::test::TempDir;

namespace {

const std::string kDevHost = OVK_DEVHOST_PATH;

// Answers are compared as whole JSON objects, so the keys count too: a failure carries a null
// "data" beside its "error", while a success has no "error" key.
json failure(const std::string& message) { return {{"ok", false}, {"data", nullptr}, {"error", message}}; }
json success(json data) { return {{"ok", true}, {"data", std::move(data)}}; }

TEST(CacheBridge, CommandsReachTheCacheService) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  const std::string noFiveM = "Folder FiveM belum ditemukan. Atur di Pengaturan › FiveM.";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    json answer;
  };
  // All cases go to one running host, in this order. The list ["a","b","c"] is refused as invalid
  // although no FiveM folder exists, so the list is checked before the folder is looked for.
  const std::vector<Case> before = {
      {"cache:info", {}, failure("Paket cache belum disiapkan admin (manifestUrl kosong di config.json).")},
      {"cache:start", {}, failure("Info paket cache belum dimuat.")},
      {"cache:install", {}, failure("Info paket cache belum dimuat.")},
      {"cache:pause", {}, success(nullptr)},
      {"cache:remove", {}, failure("Operasi cache tidak dikenal.")},
      {"clean:everything", {}, failure("Operasi cache tidak dikenal.")},
      {"clean:sizes", {}, failure(noFiveM)},
      {"clean:run", {R"(["fivem"])"}, failure(noFiveM)},
      {"clean:run", {R"(["a","b","c"])"}, failure("Daftar cache tidak valid.")},
      {"crash:list", {}, failure(noFiveM)},
  };
  for (const auto& c : before) {
    EXPECT_EQ(host.call(c.name, c.args), c.answer) << c.name;
  }

  // With a FiveM folder in its usual place the cleaning panel measures it.
  const std::string app = t / "local/FiveM/FiveM.app";
  // Made while the host is already running: the same commands that failed above must now succeed
  // without a restart, so a failed search for the folder must not be remembered.
  ASSERT_TRUE(ovk::platform::makeDirs(app + "/data/cache", 0700));
  ovk::test::writeFile(app + "/CitizenFX.ini", "[Game]\n");
  ovk::test::writeFile(app + "/data/cache/blob", std::string(1234, 'c'));
  EXPECT_EQ(host.call("clean:sizes", {}), success({{"fivem", 1234}, {"server", 0}}));
  // The answer holds the sizes left after cleaning and not the bytes freed, hence 0 where the blob
  // had 1234. The check below makes sure that the file is really gone.
  EXPECT_EQ(host.call("clean:run", {R"(["fivem"])"}), success({{"fivem", 0}, {"server", 0}}));
  EXPECT_FALSE(ovk::test::exists(app + "/data/cache/blob"));
  // With the folder found, having no crash files is a success with an empty list and no longer an
  // error.
  EXPECT_EQ(host.call("crash:list", {}), success(json::array()));
}

}  // namespace
