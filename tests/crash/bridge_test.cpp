// The crash commands end to end: the real host behind the dev host, FiveM's
// folder under a temporary LOCALAPPDATA, the save dialog answered through the
// dev host, and a stand-in for the file manager that records what it was
// asked to show.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devhost_process.h"
#include "minidump_builder.h"
#include "platform/fs.h"
#include "temp_dir.h"
#include "zip_check.h"
#ifdef _WIN32
#include "win_support.h"
#else
#include <sys/stat.h>
#endif

namespace ovk::crash {
namespace {

#ifdef _WIN32
// Explorer as %SystemRoot%\explorer.exe: win_child.exe recording its
// arguments. Windows honours the SystemRoot given here; Wine points every
// program's SystemRoot at the prefix's own Windows folder, where the
// windows.prefix fixture put the same stand-in.
class FileManagerStandIn {
 public:
  explicit FileManagerStandIn(const std::string& dir)
      : root_(platform::joinPath(dir, "Windows")), record_(platform::joinPath(dir, "explorer.txt")) {
    test::installProgram(test::besideThisProgram("win_child.exe"), platform::joinPath(root_, "explorer.exe"));
  }
  std::map<std::string, std::string> env() const { return {{"SystemRoot", root_}, {"OVK_CHILD_RECORD", record_}}; }
  // What it was asked, an argument a line (Explorer is started and not
  // waited for, so this waits for its record).
  std::string asked() const { return test::waitForFile(record_, std::chrono::seconds(60)).value_or(""); }
  static std::string showingSelected(const std::string& path) { return "/select,\n" + path + "\n"; }

 private:
  std::string root_, record_;
};
#else
// The file manager over D-Bus: a recording gdbus alone on PATH with the
// system's own folders.
class FileManagerStandIn {
 public:
  explicit FileManagerStandIn(const std::string& dir)
      : bin_(platform::joinPath(dir, "bin")), record_(platform::joinPath(bin_, "gdbus.log")) {
    const std::string gdbus = platform::joinPath(bin_, "gdbus");
    test::writeFile(gdbus, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/gdbus.log\"\n");
    EXPECT_EQ(::chmod(gdbus.c_str(), 0755), 0);
  }
  std::map<std::string, std::string> env() const { return {{"PATH", bin_ + ":/usr/bin:/bin"}}; }
  // The reveal waits for gdbus, so its record is complete once the call
  // has answered.
  std::string asked() const { return test::readFile(record_); }
  // FileManager1.ShowItems with the archive's URI among gdbus' arguments.
  static std::string showingSelected(const std::string& path) {
    return "org.freedesktop.FileManager1.ShowItems\n['file://" + path + "']\n";
  }

 private:
  std::string bin_, record_;
};
#endif

class CrashBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(app, "crashes")));
    ASSERT_TRUE(platform::makeDirs(out));
    test::writeFile(platform::joinPath(app, "CitizenFX.ini"), "");
    test::writeFile(
        platform::joinPath(app, "crashes", "CfxCrashDump_2024_01.dmp"),
        test::makeDump({0xC0000005, 0x7FF600001234,
                        std::vector<test::ModuleSpec>{{0x7FF600000000, 0x10000, u"C:\\FiveM\\GTA5.exe", {}}}, 2}));
    auto env = fileManager.env();
    env["APPDATA"] = dir / "roaming";
    env["LOCALAPPDATA"] = dir / "local";
    host = std::make_unique<test::DevHostProcess>(OVK_DEVHOST_PATH, env);
    ASSERT_TRUE(host->ready());
  }
  void answerSave(const std::string& path) {
    auto res =
        host->http().Post("/dialog", nlohmann::json{{"kind", "save"}, {"path", path}}.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200);
  }

  test::TempDir dir;
  FileManagerStandIn fileManager{dir.path()};
  std::string app = platform::joinPath(dir / "local", "FiveM", "FiveM.app");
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
  EXPECT_TRUE(test::archiveIsSound(dest));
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
  const std::string asked = fileManager.asked();
  EXPECT_NE(asked.find(FileManagerStandIn::showingSelected(dest)), std::string::npos) << asked;

  answerSave(platform::joinPath(out, "laporan.txt"));
  EXPECT_EQ(host->call("crash:zip", {"\"CfxCrashDump_2024_01.dmp\""}).dump(),
            R"({"data":null,"error":"Tujuan harus file .zip.","ok":false})");
  EXPECT_EQ(host->call("crash:reveal", {"null"}).dump(),
            R"({"data":null,"error":"Nama file crash tidak valid.","ok":false})");
}

}  // namespace
}  // namespace ovk::crash
