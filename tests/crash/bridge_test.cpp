// The crash commands end to end: the real host behind the dev host, FiveM's
// folder under a temporary LOCALAPPDATA, the save dialog answered through the
// dev host, and a recording gdbus on PATH standing in for the file manager.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "devhost_process.h"
#include "minidump_builder.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace ovk::crash {
namespace {

class CrashBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(app, "crashes")));
    ASSERT_TRUE(platform::makeDirs(bin));
    ASSERT_TRUE(platform::makeDirs(out));
    test::writeFile(platform::joinPath(app, "CitizenFX.ini"), "");
    test::writeFile(
        platform::joinPath(app, "crashes", "CfxCrashDump_2024_01.dmp"),
        test::makeDump({0xC0000005, 0x7FF600001234,
                        std::vector<test::ModuleSpec>{{0x7FF600000000, 0x10000, u"C:\\FiveM\\GTA5.exe", {}}}, 2}));
    const std::string gdbus = platform::joinPath(bin, "gdbus");
    test::writeFile(gdbus, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/gdbus.log\"\n");
    ASSERT_EQ(::chmod(gdbus.c_str(), 0755), 0);
    host = std::make_unique<test::DevHostProcess>(
        OVK_DEVHOST_PATH,
        std::map<std::string, std::string>{
            {"APPDATA", dir / "roaming"}, {"LOCALAPPDATA", dir / "local"}, {"PATH", bin + ":/usr/bin:/bin"}});
    ASSERT_TRUE(host->ready());
  }
  void answerSave(const std::string& path) {
    auto res =
        host->http().Post("/dialog", nlohmann::json{{"kind", "save"}, {"path", path}}.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200);
  }

  test::TempDir dir;
  std::string app = dir / "local/FiveM/FiveM.app";
  std::string bin = dir / "bin";
  std::string out = dir / "out";
  std::unique_ptr<test::DevHostProcess> host;
};

TEST_F(CrashBridge, ListThenZipThroughTheHost) {
  auto list = host->call("crash:list", {});
  ASSERT_EQ(list["ok"], true) << list.dump();
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["name"], "CfxCrashDump_2024_01.dmp");
  EXPECT_EQ(list["data"][0]["signature"], "Access Violation in GTA5.exe+0x1234");

  // Cancelled: null, nothing written.
  auto cancelled = host->call("crash:zip", {"\"CfxCrashDump_2024_01.dmp\""});
  EXPECT_EQ(cancelled.dump(), R"({"data":null,"ok":true})");

  const std::string dest = platform::joinPath(out, "laporan.zip");
  answerSave(dest);
  auto zipped = host->call("crash:zip", {"\"CfxCrashDump_2024_01.dmp\""});
  ASSERT_EQ(zipped["ok"], true) << zipped.dump();
  EXPECT_EQ(zipped["data"], dest);
  EXPECT_EQ(std::system(("unzip -tq '" + dest + "' >/dev/null").c_str()), 0);
  auto names = platform::listDir(out);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 1u);  // the archive, no temporary file

  auto effects = nlohmann::json::parse(host->http().Get("/effects")->body, nullptr, false);
  nlohmann::json dialog;
  for (const auto& e : effects)
    if (e.value("op", "") == "saveDialog") dialog = e;
  EXPECT_EQ(dialog["title"], "Simpan ZIP crash");
  EXPECT_EQ(dialog["defaultFilename"], "OVK-crash-CfxCrashDump_2024_01.zip");
  EXPECT_EQ(dialog["filters"], nlohmann::json::parse(R"([{"name":"ZIP","pattern":"*.zip"}])"));
  // The file manager was asked to show the archive selected.
  const std::string log = test::readFile(platform::joinPath(bin, "gdbus.log"));
  EXPECT_NE(log.find("ShowItems"), std::string::npos) << log;
  EXPECT_NE(log.find("laporan.zip"), std::string::npos) << log;

  answerSave(platform::joinPath(out, "laporan.txt"));
  EXPECT_EQ(host->call("crash:zip", {"\"CfxCrashDump_2024_01.dmp\""}).dump(),
            R"({"data":null,"error":"Tujuan harus file .zip.","ok":false})");
  EXPECT_EQ(host->call("crash:reveal", {"null"}).dump(),
            R"({"data":null,"error":"Nama file crash tidak valid.","ok":false})");
}

}  // namespace
}  // namespace ovk::crash
