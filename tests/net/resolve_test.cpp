// The system resolver seam, with getaddrinfo replaced in this program so a
// lookup can fail the way a broken machine makes it fail, or never answer the
// way a dead DNS server makes it wait.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/cancel.h"
#include "net/guarded_client.h"
#include "platform/net.h"

namespace {
constexpr const char* kSystemFailureHost = "eai-system.test";
constexpr const char* kSilentHost = "dead-dns.example.test";

// Lookups of kSilentHost wait here until the test releases them, as they
// would wait on a DNS server that never answers.
std::mutex silentMu;
std::condition_variable silentCv;
bool silentReleased = false;
int silentWaiting = 0;
int silentAsked = 0;  // lookups of kSilentHost that reached the system
}  // namespace

// Interposes libc's: the lookup of one test name fails with EAI_SYSTEM and
// an errno set on the lookup's own thread, another never answers until
// released; every other name goes to libc.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  if (node != nullptr && std::string_view(node) == kSystemFailureHost) {
    errno = EACCES;
    return EAI_SYSTEM;
  }
  if (node != nullptr && std::string_view(node) == kSilentHost) {
    std::unique_lock lock(silentMu);
    ++silentAsked;
    ++silentWaiting;
    silentCv.notify_all();
    silentCv.wait(lock, [] { return silentReleased; });
    --silentWaiting;
    silentCv.notify_all();
    return EAI_AGAIN;
  }
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}

namespace ovk::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Lets every silent lookup end and waits until the resolver has taken their
// answers in, so no test leaves a lookup behind for the next.
class SilentDNS {
 public:
  SilentDNS() {
    std::lock_guard lock(silentMu);
    silentReleased = false;
  }
  ~SilentDNS() {
    {
      std::unique_lock lock(silentMu);
      silentReleased = true;
      silentCv.notify_all();
      silentCv.wait(lock, [] { return silentWaiting == 0; });
    }
    // The abandoned lookups count down once their answers are stored.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      auto r = resolveHost(kSystemFailureHost, milliseconds(5000), nullptr);
      if (!r && !r.error().timeout()) break;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
};

int askedSoFar() {
  std::lock_guard lock(silentMu);
  return silentAsked;
}

// The cause is the lookup thread's errno, not whatever the waiting thread
// last left in its own.
TEST(ResolveHost, SystemFailureCarriesTheLookupsOwnErrno) {
  errno = ENOENT;
  auto r = resolveHost(kSystemFailureHost, milliseconds(5000), [] { return false; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string("lookup ") + kSystemFailureHost + ": " + std::strerror(EACCES));
}

// A resolver that never answers ends the wait at the time limit, or when
// the caller gives up; the lookup left behind stores its late answer in
// state of its own (ASan would see it write into a returned frame). The
// silent lookup answers only when the test ends, so the kind of the error
// says what ended the wait, however long a busy machine took.
TEST(ResolveHost, NoAnswerEndsAtTheLimitOrTheCancel) {
  SilentDNS dns;
  auto start = Clock::now();
  auto r = resolveHost(kSilentHost, milliseconds(300), nullptr);
  auto took = Clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().timeout()) << r.error().message;
  EXPECT_NE(r.error().message.find("no answer after 300 ms"), std::string::npos) << r.error().message;
  EXPECT_GE(took, milliseconds(300));

  // Given up once the lookup is known to wait in the system.
  std::atomic<bool> cancel{false};
  std::thread canceller([&, before = askedSoFar()] {
    std::unique_lock lock(silentMu);
    silentCv.wait(lock, [&] { return silentAsked > before; });
    cancel = true;
  });
  r = resolveHost(kSilentHost, std::chrono::hours(1), [&] { return cancel.load(); });
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().canceled()) << r.error().message;
}

// Lookups given up on keep a thread each until the system ends them; past a
// few, a new lookup fails at once instead of adding one more: even with an
// hour to wait it asks the system nothing and answers that it is capped.
TEST(ResolveHost, AbandonedLookupsAreCapped) {
  SilentDNS dns;
  std::string last;
  for (int i = 0; i < 20; ++i) {
    auto r = resolveHost(kSilentHost, milliseconds(20), nullptr);
    ASSERT_FALSE(r);
    last = r.error().message;
    if (last.find("earlier lookups still unanswered") != std::string::npos) break;
  }
  EXPECT_NE(last.find("earlier lookups still unanswered"), std::string::npos) << last;
  int asked = 0;
  {
    std::lock_guard lock(silentMu);
    EXPECT_LE(silentWaiting, 8);
    asked = silentAsked;
  }
  auto capped = resolveHost(kSilentHost, std::chrono::hours(1), nullptr);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().message.find("earlier lookups still unanswered"), std::string::npos)
      << capped.error().message;
  std::lock_guard lock(silentMu);
  EXPECT_EQ(silentAsked, asked) << "a capped lookup reached the system";
}

}  // namespace
}  // namespace ovk::platform

namespace ovk::net {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::unique_ptr<HTTPClient> guardedClient(milliseconds overall) {
  GuardPolicy policy;
  policy.checkURL = [](std::string_view) { return Status(); };
  policy.checkAnswers = [](const std::vector<IPAddress>&) { return Status(); };
  return newGuardedClient(overall, GuardedClientOptions{}, policy);
}

// The request's time limit covers the name lookup too: with a dead DNS server
// a request ends at its own limit, not at the resolver's, and the caller's
// cancel ends it at once.
TEST(GuardedClient, TheLookupIsBoundByTheRequestsLimitAndCancel) {
  platform::SilentDNS dns;
  const std::string url = std::string("https://") + kSilentHost + "/manifest.json";
  auto start = Clock::now();
  auto r = guardedClient(milliseconds(500))->get(CancelToken(), Request{url, {}});
  auto took = Clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().timeout()) << r.error().message;
  EXPECT_NE(r.error().message.find("batas waktu permintaan habis"), std::string::npos) << r.error().message;
  EXPECT_GE(took, milliseconds(500));

  // Cancelled once the lookup is known to wait in the system.
  CancelToken cancel;
  std::thread canceller([&, before = platform::askedSoFar()] {
    std::unique_lock lock(silentMu);
    silentCv.wait(lock, [&] { return silentAsked > before; });
    cancel.cancel();
  });
  r = guardedClient(std::chrono::hours(1))->get(cancel, Request{url, {}});
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().canceled()) << r.error().message;
}

}  // namespace
}  // namespace ovk::net
