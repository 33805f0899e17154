// Hundreds of overlapping calls, as the shell delivers them: no race, no
// deadlock, and the file ends equal to what the host answers last. Shutdown
// lets the calls still running answer first.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

TEST(AppConcurrency, ShutdownWaitsForRunningCallsAndRefusesLaterOnes) {
  ovk::test::TempDir t;
  ovk::test::EnvOverride env({{"APPDATA", t / "appdata"}});
  // A folder dialog the player leaves open until the test closes it.
  std::promise<void> opened, closed;
  auto closedFuture = closed.get_future().share();
  ovk::test::FakeShell shell;
  shell.whileOpen = [&] {
    opened.set_value();
    closedFuture.wait();
  };
  ovk::host::App app(ovk::hosttest::offlineOptions());
  app.startup(&shell);

  std::promise<ovk::host::Response> picked;
  app.post("cache:pickFolder", {}, [&](ovk::host::Response r) { picked.set_value(std::move(r)); });
  opened.get_future().wait();
  auto shutdown = std::async(std::launch::async, [&] { app.shutdown(); });
  EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "shutdown returned while a call still ran";
  closed.set_value();
  shutdown.get();
  auto answer = picked.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "answered before shutdown ended";
  EXPECT_TRUE(answer.get().ok);

  bool answered = false;
  app.post("prefs:music", {}, [&](ovk::host::Response r) {
    answered = true;
    EXPECT_FALSE(r.ok);
  });
  EXPECT_TRUE(answered) << "a call after shutdown is answered at once";
}
