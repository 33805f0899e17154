// Hundreds of overlapping calls, as the shell delivers them: no race, no
// deadlock, and the file ends equal to what the host answers last.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "env_override.h"
#include "fake_shell.h"
#include "temp_dir.h"
#include "test_app.h"

TEST(AppConcurrency, MixedReadsAndWritesFromManyThreads) {
  ovk::test::TempDir t;
  ovk::test::EnvOverride env({{"APPDATA", t / "appdata"}});
  ovk::test::FakeShell shell;
  ovk::host::App app(ovk::hosttest::offlineOptions());
  // Calls may arrive while startup still runs; they wait for it.
  std::thread starter([&] { app.startup(&shell); });

  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 40; ++i) {
        ovk::host::Response r;
        if ((i + w) % 3 == 0) {
          r = app.Call("prefs:setMusic", {(i + w) % 2 ? "true" : "false"});
        } else if ((i + w) % 3 == 1) {
          r = app.Call("prefs:music", {});
        } else {
          r = app.Call("no:such", {"1"});
          if (r.error == "Operasi tidak dikenal") continue;
        }
        if (!r.ok) ++failures;
      }
    });
  }
  for (auto& th : workers) th.join();
  starter.join();
  EXPECT_EQ(failures, 0);

  auto last = app.Call("prefs:music", {});
  ASSERT_TRUE(last.ok);
  bool enabled = last.data["enabled"];
  std::string file = ovk::test::readFile(t / "appdata/ovk-launcher/settings.json");
  EXPECT_EQ(file, std::string("{\n  \"musicEnabled\": ") + (enabled ? "true" : "false") + "\n}");
}
