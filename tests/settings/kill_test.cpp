// A writer killed at any moment never leaves a partial settings file behind:
// the file always parses and holds one of the values that were written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "settings/store.h"
#include "temp_dir.h"

namespace {

// Each value carries a pad whose length depends on n, so that a torn write
// cannot look like a valid value.
nlohmann::json valueFor(int n) { return {{"n", n}, {"pad", std::string(1000 + (n * 37) % 5000, 'a' + n % 26)}}; }

[[noreturn]] void writeForever(const std::string& file, int start) {
  for (int n = start;; ++n) {
    auto store = ovk::settings::NewStore(file);
    if (!store) _exit(3);
    for (int k = 0; k < 50; ++k, ++n) {
      if (!(*store)->Set("counter", valueFor(n))) _exit(4);
    }
  }
}

}  // namespace

TEST(StoreCrashConsistency, KilledWriterNeverLeavesAPartialFile) {
  ovk::test::TempDir t;
  const std::string file = t / "ovk-launcher/settings.json";
  std::mt19937 rng(12345);
  int start = 0;
  int kills = 0;
  for (int round = 0; round < 220; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) writeForever(file, start);
    usleep(std::uniform_int_distribution<int>(500, 40000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++kills;
    ASSERT_FALSE(WIFEXITED(status)) << "writer failed with " << WEXITSTATUS(status);

    if (!ovk::test::exists(file)) continue;  // killed before its first write
    auto store = ovk::settings::NewStore(file);
    ASSERT_TRUE(store.ok()) << store.error().message;
    nlohmann::json v;
    ASSERT_TRUE((*store)->Get("counter", v));
    int n = v.at("n").get<int>();
    ASSERT_EQ(v, valueFor(n));
    start = n + 1;
  }
  EXPECT_GE(kills, 200);
  EXPECT_GT(start, 200) << "the writers got far enough to be killed mid-write";
}
