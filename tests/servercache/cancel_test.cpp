#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/net.h"
#include "common/cancel.h"

namespace ovk::servercache {
namespace {

TEST(CancelToken, CopiesShareOneStateAndCallbacksRunOnceWhileRegistered) {
  CancelToken token;
  CancelToken copy = token;
  std::atomic<int> runs{0}, late{0}, gone{0};
  auto reg = copy.onCancel([&] { ++runs; });
  { auto dropped = token.onCancel([&] { ++gone; }); }
  std::thread other([&] { token.cancel(); });
  other.join();
  token.cancel();
  EXPECT_TRUE(copy.canceled());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(gone.load(), 0);
  auto after = copy.onCancel([&] { ++late; });  // already cancelled: runs at once
  EXPECT_EQ(late.load(), 1);
}

// Registrations come and go on one thread while another cancels: a callback
// never runs after its registration is gone.
TEST(CancelToken, RegistrationRacesWithCancel) {
  for (int round = 0; round < 200; ++round) {
    CancelToken token;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> ranAfterDrop{false};
    std::thread canceller([&] { token.cancel(); });
    {
      auto reg = token.onCancel([&, alive] {
        if (!*alive) ranAfterDrop = true;
      });
      std::this_thread::yield();
    }
    *alive = false;
    canceller.join();
    EXPECT_FALSE(ranAfterDrop.load());
  }
}

// A registration that is replaced, reset or moved from takes its callback
// out of the token: the callback may point at something already gone.
TEST(CancelToken, ReplacedOrResetRegistrationNoLongerRuns) {
  CancelToken token;
  std::atomic<int> replaced{0}, reset{0}, moved{0}, kept{0};
  auto a = token.onCancel([&] { ++replaced; });
  a = token.onCancel([&] { ++kept; });
  auto b = token.onCancel([&] { ++reset; });
  b.reset();
  auto c = token.onCancel([&] { ++moved; });
  CancelToken::Registration target;
  target = std::move(c);
  target = CancelToken::Registration();
  token.cancel();
  EXPECT_EQ(replaced.load(), 0);
  EXPECT_EQ(reset.load(), 0);
  EXPECT_EQ(moved.load(), 0);
  EXPECT_EQ(kept.load(), 1);
}

TEST(PlatformNet, CancelledResolutionReturnsAtOnce) {
  auto r = platform::resolveHost("localhost", std::chrono::seconds(30), [] { return true; });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().canceled());
}

}  // namespace
}  // namespace ovk::servercache
