// Startup meets whatever the machine left behind: it never throws, every call
// is answered (never left waiting), and nothing leaves this machine.
#include <gtest/gtest.h>

#include <thread>

#include "env_override.h"
#include "fake_shell.h"
#include "fault_files.h"
#include "temp_dir.h"
#include "test_app.h"

namespace {

using ovk::host::Response;

// Starts an App on its own task, as the shell does, and makes one call.
Response startAndCall(const std::string& appData, std::string_view name, const ovk::host::Args& args) {
  ovk::test::EnvOverride env({{"APPDATA", appData}});
  ovk::test::FakeShell shell;
  ovk::host::App app(ovk::hosttest::offlineOptions());
  std::thread starter([&] { app.startup(&shell); });
  Response r = app.Call(name, args);
  starter.join();
  return r;
}

}  // namespace

// A settings file saved by a Windows editor starts with a byte-order mark;
// the launcher used to end at once at every start.
TEST(AppStartup, SettingsWithAByteOrderMarkAreRead) {
  ovk::test::TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
  ovk::test::writeFile(t / "ovk-launcher/settings.json", "\xEF\xBB\xBF{\"musicEnabled\": false}");
  Response r = startAndCall(t.path(), "prefs:music", {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data["enabled"], false);
  EXPECT_EQ(r.data["stored"], true);
}

// Whatever stands where the settings file should be, every call answers the
// store's error (and answers at all).
TEST(AppStartup, DamagedSettingsAnswerEveryCallWithTheStoreError) {
  for (const auto& c : ovk::test::badSettingsFiles()) {
    SCOPED_TRACE(c.name);
    ovk::test::TempDir t;
    ASSERT_TRUE(ovk::platform::makeDirs(t / "ovk-launcher").ok());
    const std::string file = t / "ovk-launcher/settings.json";
    c.make(file);
    Response r = ovk::test::answeredWithin(10, file, [&] { return startAndCall(t.path(), "prefs:music", {}); });
    if (c.undo) c.undo(file);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with(c.message)) << r.error;
  }
}
