// The pool page calls run on: calls that block for long hold up neither the
// quick ones nor more threads than the bound, and draining finishes every
// call it accepted and refuses the rest.
#include "host/call_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 60s;

// A gate blocked jobs wait at; counts how many wait at once.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mu_);
    ++waiting_;
    peak_ = std::max(peak_, waiting_);
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool waitingReaches(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return waiting_ >= n; });
  }
  int peak() {
    std::lock_guard lock(mu_);
    return peak_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int waiting_ = 0, peak_ = 0;
  bool open_ = false;
};

// Counts finished jobs and the threads they ran on.
class Tally {
 public:
  void done() {
    std::lock_guard lock(mu_);
    ++count_;
    threads_.insert(std::this_thread::get_id());
    cv_.notify_all();
  }
  bool reaches(int n, std::chrono::milliseconds within = kPatience) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard lock(mu_);
    return count_;
  }
  std::size_t threads() {
    std::lock_guard lock(mu_);
    return threads_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
  std::set<std::thread::id> threads_;
};

TEST(CallPool, BlockedCallsHoldUpNeitherQuickOnesNorMoreThreadsThanTheBound) {
  Gate gate;
  Tally tally;
  ovk::host::CallPool pool(4);
  // Three calls that block (a dialog left open, an installation...): the
  // quick calls after them still run, on the one worker left.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      gate.wait();
      tally.done();
    }));
  }
  ASSERT_TRUE(gate.waitingReaches(3));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.submit([&] { tally.done(); }));
  EXPECT_TRUE(tally.reaches(20)) << "quick calls waited behind blocked ones";
  EXPECT_EQ(tally.count(), 20);

  // More blocked calls than the bound: they queue instead of each taking a
  // thread, and run once the others are let go.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      gate.wait();
      tally.done();
    }));
  }
  ASSERT_TRUE(gate.waitingReaches(4));
  gate.open();
  EXPECT_TRUE(tally.reaches(28));
  // Judged once everything ran: a fifth call that had taken a thread of its
  // own would show as a fifth thread, however late it started.
  EXPECT_EQ(gate.peak(), 4);
  EXPECT_LE(tally.threads(), 4u);
}

TEST(CallPool, DrainFinishesWhatItAcceptedAndRefusesTheRest) {
  Gate gate;
  Tally tally;
  // The blocked call and the drain note their ends here, in order.
  std::mutex orderMu;
  std::vector<std::string> order;
  const auto note = [&](std::string what) {
    std::lock_guard lock(orderMu);
    order.push_back(std::move(what));
  };
  ovk::host::CallPool pool(1);
  ASSERT_TRUE(pool.submit([&] {
    gate.wait();
    tally.done();
    note("call");
  }));
  ASSERT_TRUE(gate.waitingReaches(1));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([&] { tally.done(); }));
  // A call that throws ends only itself.
  ASSERT_TRUE(pool.submit([] { throw std::runtime_error("lost"); }));
  ASSERT_TRUE(pool.submit([&] { tally.done(); }));

  std::atomic<bool> drained{false};
  std::thread drainer([&] {
    pool.drain();
    note("drain");
    drained = true;
  });
  // Refused once draining began: poll until the pool says so.
  bool refused = false;
  for (auto until = std::chrono::steady_clock::now() + kPatience;
       !refused && std::chrono::steady_clock::now() < until;) {
    refused = !pool.submit([&] { tally.done(); });
    if (!refused) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(refused);
  // The drain has begun and the call still waits at the gate: the drain
  // has not returned, and when it does, it is after the call's end.
  EXPECT_FALSE(drained) << "drain returned while a call still ran";
  gate.open();
  drainer.join();
  EXPECT_TRUE(drained);
  EXPECT_EQ(order, (std::vector<std::string>{"call", "drain"}));
  // The blocked call, the queued ones, and those accepted while the drain
  // had not yet begun: every accepted call ran, nothing after.
  const int ran = tally.count();
  EXPECT_GE(ran, 5);
  pool.drain();
  EXPECT_FALSE(pool.submit([&] { tally.done(); }));
  EXPECT_EQ(tally.count(), ran);
}

}  // namespace
