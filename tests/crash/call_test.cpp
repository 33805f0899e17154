// The three crash commands as the host routes them, with a scripted
// window (save dialog) and a recording file manager.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crash/crash.h"
#include "crash_zip_fixture.h"
#include "fake_shell.h"
#include "minidump_builder.h"
#include "platform/fs.h"
#include "temp_dir.h"
#include "zip_check.h"

namespace ovk::crash {
namespace {

// Drives CrashService by command name with JSON text arguments and checks the JSON or the error
// text that comes back. SetUp lays out one dump and gives ctx callbacks that read the fixture's
// members when they run, so a test scripts a failure by setting appErr, explorerErr or
// shell.saveAnswer before its call. The explorer callback adds to opened and the shell keeps the
// dialog options, which lets tests check side effects as well as results. Nothing clears opened
// between two calls in one test.
class CrashCallTest : public test::CrashFolderTest {
 protected:
  void SetUp() override {
    layOut("Crash_2024-01.dmp", bytes);
    ctx.needApp = [this]() -> Result<std::string> {
      if (appErr) return Error(*appErr);
      return app.path();
    };
    ctx.shell = &shell;
    ctx.explorer = [this](std::string_view path, bool select) -> Status {
      // Recorded before the scripted failure is looked at, so a failing file manager still leaves
      // its path in opened.
      opened.push_back(std::string(path) + (select ? " [select]" : ""));
      if (explorerErr) return Error(*explorerErr);
      return {};
    };
  }
  Result<nlohmann::json> call(std::string_view name, std::vector<std::string> args) {
    return CrashService(ctx).Call(name, args);
  }
  std::string failure(std::string_view name, std::vector<std::string> args) {
    auto r = call(name, std::move(args));
    // An unexpected success becomes text starting with "ok: ", so a comparison with an error
    // message fails readably instead of asking a good result for its error.
    return r ? "ok: " + r->dump() : r.error().message;
  }

  // There is no module list, so the signature falls back to the bare address 0x42. The initializer
  // runs before SetUp, which writes these bytes to disk.
  std::string bytes = test::makeDump({0xC0000005, 0x42, {}, 1});
  test::FakeShell shell;
  crashContext ctx;
  std::optional<std::string> appErr;
  std::optional<std::string> explorerErr;
  std::vector<std::string> opened;
};

TEST_F(CrashCallTest, ListAnswersItemsAndIgnoresArguments) {
  auto r = call("crash:list", {"1", "\"x\""});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0]["name"], "Crash_2024-01.dmp");
  EXPECT_EQ((*r)[0]["signature"], "Access Violation at 0x42");
  EXPECT_EQ((*r)[0]["size"], bytes.size());
  // With the whole folder gone the answer is still a success, and an empty array rather than null.
  ASSERT_TRUE(platform::removeAll(platform::joinPath(app.path(), "crashes")));
  r = call("crash:list", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, nlohmann::json::array());
}

TEST_F(CrashCallTest, ArgumentAndNameFailures) {
  // Each argument is a JSON text, so a file name carries its own quotes.
  const std::string q = "\"Crash_2024-01.dmp\"";
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
      {"crash:reveal", {}, "Argumen tidak valid."},
      {"crash:reveal", {q, q}, "Argumen tidak valid."},
      {"crash:zip", {"42"}, "Argumen tidak valid."},
      {"crash:zip", {"[\"a.dmp\"]"}, "Argumen tidak valid."},
      {"crash:reveal", {"not json"}, "Argumen tidak valid."},
      {"crash:reveal", {"null"}, "Nama file crash tidak valid."},
      {"crash:zip", {"\"../secret.dmp\""}, "Nama file crash tidak valid."},
      {"crash:reveal", {"\"Crash_2024-01.DMP\""}, "Nama file crash tidak valid."},
      {"crash:other", {q}, "Operasi cache tidak dikenal."},
  };
  // A wrong count, a wrong type or broken JSON fails as an argument, while null gets past that
  // check and fails as a name. The last case passes a valid name, so only the command can be
  // refused.
  for (const auto& [name, args, want] : cases) EXPECT_EQ(failure(name, args), want) << name << " " << args.size();
  // A missing dump fails with the file system's own text.
  auto r = call("crash:reveal", {"\"gone.dmp\""});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().notFound()) << r.error().message;
  // Both checks cover every call above: the bad crash:zip names were refused before any dialog was
  // shown.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(shell.saveDialogs, 0);
}

TEST_F(CrashCallTest, MissingFiveMFolderFailsEveryCommand) {
  appErr = "Folder FiveM belum ditemukan. Atur di Pengaturan › FiveM.";
  for (const char* name : {"crash:list", "crash:reveal", "crash:zip"})
    EXPECT_EQ(failure(name, {"\"Crash_2024-01.dmp\""}), *appErr) << name;
}

TEST_F(CrashCallTest, RevealSelectsTheDump) {
  auto r = call("crash:reveal", {"\"Crash_2024-01.dmp\""});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(opened, std::vector<std::string>{dump + " [select]"});
  // The callback reads this at call time, so the same request now fails and returns the file
  // manager's text unchanged.
  explorerErr = "fork/exec explorer: not found";
  EXPECT_EQ(failure("crash:reveal", {"\"Crash_2024-01.dmp\""}), *explorerErr);
}

TEST_F(CrashCallTest, ZipAsksWhereThenWritesAndSelectsTheArchive) {
  // The upper-case extension is accepted, and the chosen path comes back exactly as given.
  const std::string dest = platform::joinPath(out, "Kirim.ZIP");
  shell.saveAnswer = dest;
  auto r = call("crash:zip", {"\"Crash_2024-01.dmp\""});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, dest);
  EXPECT_EQ(shell.saveOptions.title, "Simpan ZIP crash");
  EXPECT_EQ(shell.saveOptions.defaultFilename, "OVK-crash-Crash_2024-01.zip");
  EXPECT_EQ(shell.saveOptions.defaultDirectory, "");
  ASSERT_EQ(shell.saveOptions.filters.size(), 1u);
  EXPECT_EQ(shell.saveOptions.filters[0].name, "ZIP");
  EXPECT_EQ(shell.saveOptions.filters[0].pattern, "*.zip");
  EXPECT_EQ(opened, std::vector<std::string>{dest + " [select]"});
  EXPECT_TRUE(test::archiveIsSound(dest));
}

TEST_F(CrashCallTest, ZipCancelledWritesNothing) {
  shell.saveAnswer = std::string();
  auto r = call("crash:zip", {"\"Crash_2024-01.dmp\""});
  ASSERT_TRUE(r) << r.error().message;
  // Cancelling is a success with a null result, whereas a dialog that fails, as below, is an error
  // with the dialog's own text.
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(opened.empty());
  auto names = platform::listDir(out);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
  shell.saveAnswer = Error("dialog: no display");
  EXPECT_EQ(failure("crash:zip", {"\"Crash_2024-01.dmp\""}), "dialog: no display");
}

TEST_F(CrashCallTest, ZipDestinationMustEndInZip) {
  // The extension must end the last path component: ".zip" in a folder name does not count,
  // whether a slash or a backslash follows it, nor does ".zip" before another suffix.
  const std::vector<std::string> refused = {
      platform::joinPath(out, "report.txt"),        platform::joinPath(out, "report"),
      platform::joinPath(out, "a.zip") + "/report", out + "/x.zip\\report",
      platform::joinPath(out, "report.zip.bak"),
  };
  for (const auto& dest : refused) {
    shell.saveAnswer = dest;
    EXPECT_EQ(failure("crash:zip", {"\"Crash_2024-01.dmp\""}), "Tujuan harus file .zip.") << dest;
  }
  auto names = platform::listDir(out);
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
  EXPECT_TRUE(opened.empty());
  // Letter case is ignored, and a bare ".zip" with no stem is enough.
  for (const char* ok : {"a.zip", "a.ZIP", "a.Zip", "C:\\x\\y.zIp", ".zip"})
    EXPECT_TRUE(crashHasZipExtension(ok)) << ok;
}

TEST_F(CrashCallTest, ZipKeepsTheArchiveWhenTheFileManagerFails) {
  const std::string dest = platform::joinPath(out, "r.zip");
  shell.saveAnswer = dest;
  explorerErr = "exec: explorer: not found";
  EXPECT_EQ(failure("crash:zip", {"\"Crash_2024-01.dmp\""}), *explorerErr);
  // The archive is complete before the file manager is called, so the error reports only the
  // failed reveal and the file stays.
  EXPECT_TRUE(test::archiveIsSound(dest));
}

TEST(CrashDefaultZipName, StemOfTheDump) {
  EXPECT_EQ(crashDefaultZipName("abc.dmp"), "OVK-crash-abc.zip");
  EXPECT_EQ(crashDefaultZipName("a-b_C.dmp"), "OVK-crash-a-b_C.zip");
}

}  // namespace
}  // namespace ovk::crash
