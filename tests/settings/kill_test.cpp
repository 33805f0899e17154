// A writer killed at any moment never leaves a partial settings file behind:
// the file always parses and holds one of the values that were written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "child_process.h"
#include "settings/store.h"
#include "temp_dir.h"

namespace {

constexpr ovk::settings::Key<nlohmann::json> kCounter{"counter"};

// Each value carries a pad whose length depends on n, so that a torn write
// cannot look like a valid value.
nlohmann::json valueFor(int n) { return {{"n", n}, {"pad", std::string(1000 + (n * 37) % 5000, 'a' + n % 26)}}; }

// Writes values from args[1] on into the settings file args[0] until killed,
// telling the parent after every completed write, so that the parent kills
// at a random moment after real progress, however slow the machine is.
[[noreturn]] void writeForever(const std::vector<std::string>& args, ovk::test::ToParent& parent) {
  for (int n = std::stoi(args.at(1));;) {
    auto store = ovk::settings::NewStore(args.at(0));
    if (!store) std::_Exit(3);
    for (int k = 0; k < 50; ++k, ++n) {
      if (!(*store)->Set(kCounter, valueFor(n))) std::_Exit(4);
      if (!parent.send("\n")) std::_Exit(5);
    }
  }
}
const ovk::test::ChildRole kWriter("settings-writer", writeForever);

// Each round starts a process, which Windows does in a tenth of a second or
// more (under Wine about a fifth), against a millisecond for a fork.
#ifdef _WIN32
constexpr int kRounds = 100;
#else
constexpr int kRounds = 220;
#endif

}  // namespace

TEST(StoreCrashConsistency, KilledWriterNeverLeavesAPartialFile) {
  ovk::test::TempDir t;
  const std::string file = t / "ovk-launcher/settings.json";
  std::mt19937 rng(12345);
  int start = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto writer = ovk::test::Child::start(kWriter, {file, std::to_string(start)});
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    ASSERT_TRUE(writer->readLine()) << "the writer completes its first write";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
    const auto end = writer->kill();
    ASSERT_TRUE(end.killed) << "writer failed with " << end.exitCode;

    auto store = ovk::settings::NewStore(file);
    ASSERT_TRUE(store.ok()) << store.error().message;
    nlohmann::json v;
    ASSERT_TRUE((*store)->Get(kCounter, v));
    int n = v.at("n").get<int>();
    ASSERT_EQ(v, valueFor(n));
    start = n + 1;
  }
  EXPECT_GE(start, kRounds) << "every round wrote at least once before its kill";
}
