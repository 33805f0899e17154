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

constexpr ovk::settings::Key<nlohmann::json> kCounter{"counter"};

// Each value carries a pad whose length depends on n, so that a torn write
// cannot look like a valid value.
nlohmann::json valueFor(int n) { return {{"n", n}, {"pad", std::string(1000 + (n * 37) % 5000, 'a' + n % 26)}}; }

// Tells the parent through `progress` after every completed write, so that the
// parent kills at a random moment after real progress, however slow the
// machine is.
[[noreturn]] void writeForever(const std::string& file, int start, int progress) {
  for (int n = start;;) {
    auto store = ovk::settings::NewStore(file);
    if (!store) _exit(3);
    for (int k = 0; k < 50; ++k, ++n) {
      if (!(*store)->Set(kCounter, valueFor(n))) _exit(4);
      char b = 1;
      if (write(progress, &b, 1) != 1) _exit(5);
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
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writeForever(file, start, fds[1]);
    }
    close(fds[1]);
    char b;
    ASSERT_EQ(read(fds[0], &b, 1), 1) << "the writer completes its first write";
    usleep(std::uniform_int_distribution<int>(0, 30000)(rng));
    kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++kills;
    ASSERT_FALSE(WIFEXITED(status)) << "writer failed with " << WEXITSTATUS(status);

    auto store = ovk::settings::NewStore(file);
    ASSERT_TRUE(store.ok()) << store.error().message;
    nlohmann::json v;
    ASSERT_TRUE((*store)->Get(kCounter, v));
    int n = v.at("n").get<int>();
    ASSERT_EQ(v, valueFor(n));
    start = n + 1;
  }
  EXPECT_GE(kills, 200);
  EXPECT_GE(start, 220) << "every round wrote at least once before its kill";
}
