/*
 * Runs cacheDownloadWithClient against the fixture's local HTTPS server and judges each call by
 * its outcome text, the bytes left at path and, where it matters, the Range headers the server
 * recorded. A test picks the server's behaviour before it calls download(). What already lies at
 * path steers the call: a shorter file is resumed, while one of the manifest's size or more is
 * settled without a request. A test that wants a fresh transfer therefore removes the file first,
 * and the recorded requests pile up for the whole test.
 */
#include "servercache/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/text.h"
#include "download_fixture.h"
#include "links.h"
#include "pathguard/cache_paths.h"

namespace ovk::servercache {
namespace {

TEST_F(DownloadTest, FreshDownloadIsWrittenAndVerified) {
  for (Behaviour b : {Behaviour::Ranges, Behaviour::Chunked}) {
    behaviour = b;
    // The complete file from the first round has to go, or the second round would only verify it
    // and send no request. In the first round there is no file yet, so removing a missing file has
    // to count as success.
    ASSERT_TRUE(platform::removeFile(path));
    EXPECT_EQ(outcome(download()), "ok");
    EXPECT_EQ(fileBytes(), package);
  }
  EXPECT_EQ(requests(), (std::vector<std::string>{"", ""}));
}

TEST_F(DownloadTest, ResumeAsksForTheRestAndAppends) {
  // The package has 1048699 bytes, so the server answers from offset 300000 with the remaining
  // 748699, and the result only matches if they are appended.
  writeLocal(package.substr(0, 300000));
  EXPECT_EQ(outcome(download()), "ok");
  EXPECT_EQ(fileBytes(), package);
  EXPECT_EQ(requests(), std::vector<std::string>{"bytes=300000-"});
}

TEST_F(DownloadTest, ServerIgnoringRangeRestartsFromZero) {
  writeLocal(std::string(300000, 'x'));  // a wrong prefix proves the rewrite
  behaviour = Behaviour::IgnoreRange;
  EXPECT_EQ(outcome(download()), "ok");
  EXPECT_EQ(fileBytes(), package);
  // The range is still asked for. Only the 200 in the answer tells the download that the body
  // starts at byte 0.
  EXPECT_EQ(requests(), std::vector<std::string>{"bytes=300000-"});
}

TEST_F(DownloadTest, UnusableAnswersLeaveTheFileAsItWas) {
  struct Case {
    Behaviour b;
    std::string want;
  };
  const Case cases[] = {
      {Behaviour::StarTotal, std::string(kMsgContentRange)},
      {Behaviour::OtherStart, std::string(kMsgContentRange)},
      {Behaviour::NoContentRange, std::string(kMsgContentRange)},
      {Behaviour::LengthLie, std::string(kMsgLengthMismatch)},
      {Behaviour::NotFound, "Download gagal (HTTP 404)."},
  };
  const std::string prefix = package.substr(0, 300000);
  for (const auto& c : cases) {
    behaviour = c.b;
    // Truncates and rewrites, so no case depends on what the one before it left behind.
    writeLocal(prefix);
    EXPECT_EQ(outcome(download()), c.want);
    EXPECT_EQ(fileBytes(), prefix);
  }
  // The declared length is checked against the whole package on a fresh 200.
  ASSERT_TRUE(platform::removeFile(path));
  // Without a local file no Range is sent, and the declared 1048700 is compared with the
  // manifest's 1048699.
  behaviour = Behaviour::LengthLie;
  EXPECT_EQ(outcome(download()), std::string(kMsgLengthMismatch));
}

TEST_F(DownloadTest, CutWithDeclaredLengthFailsThenResumes) {
  behaviour = Behaviour::CutWithLength;
  auto st = download();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message.rfind("GET \"https://cdn.example.test/pkg\": ", 0), 0u) << st.error().message;
  const std::string partial = fileBytes();
  // The server sends 524349 bytes, half of the package rounded down, before it drops the
  // connection. How many of them reach the file is left open, so only the bounds and the prefix
  // are checked.
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), package.size());
  EXPECT_EQ(partial, package.substr(0, partial.size()));

  behaviour = Behaviour::Ranges;
  EXPECT_EQ(outcome(download()), "ok");
  EXPECT_EQ(fileBytes(), package);
  EXPECT_EQ(requests().back(), "bytes=" + std::to_string(partial.size()) + "-");
}

TEST_F(DownloadTest, CleanEarlyEndFailsVerificationThenResumes) {
  behaviour = Behaviour::CutChunked;
  EXPECT_EQ(outcome(download()), std::string(kMsgSizeMismatch));
  const std::size_t have = fileBytes().size();
  // A clean end delivers everything that was sent, so the count is exact here: 1048699 / 2 =
  // 524349.
  EXPECT_EQ(have, package.size() / 2);

  behaviour = Behaviour::Chunked;  // 206 without a declared length is fine too
  EXPECT_EQ(outcome(download()), "ok");
  EXPECT_EQ(fileBytes(), package);
  EXPECT_EQ(requests().back(), "bytes=" + std::to_string(have) + "-");
}

TEST_F(DownloadTest, MoreThanTheManifestSizeIsRefused) {
  behaviour = Behaviour::Oversend;
  EXPECT_EQ(outcome(download()), std::string(kMsgOverManifest));
  const std::string got = fileBytes();
  // The body is the package followed by 5000 bytes of 'z'. The file may stop short of the full
  // package, but nothing past the manifest's size may be written.
  EXPECT_LE(got.size(), package.size());
  EXPECT_EQ(got, package.substr(0, got.size()));
}

TEST_F(DownloadTest, LocalFileOfManifestSizeIsVerifiedWithoutRequest) {
  writeLocal(package);
  EXPECT_EQ(outcome(download()), "ok");
  std::string wrong = package;
  // Flipping one bit keeps the size, so only the hash can tell this file from the package.
  wrong[12345] ^= 1;
  writeLocal(wrong);
  EXPECT_EQ(outcome(download()), std::string(kMsgHashMismatch));
  EXPECT_EQ(fileBytes(), wrong);  // never deleted here
  writeLocal(package + "x");
  EXPECT_EQ(outcome(download()), std::string(kMsgLocalTooLarge));
  EXPECT_EQ(fileBytes(), package + "x");
  // Covers all three calls above, as the list of requests is never cleared.
  EXPECT_TRUE(requests().empty());
}

TEST_F(DownloadTest, CancelEndsAStalledTransferAndKeepsTheBytes) {
  behaviour = Behaviour::Stall;
  CancelToken cancel;
  std::thread canceller = cancelOnceStalled(cancel);
  auto st = download(cancel);
  const bool serverStillStalled = !released;
  // Join before the first ASSERT: a failed one returns from the test, which would destroy a
  // running thread and the token it refers to.
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().canceled()) << st.error().message;
  EXPECT_TRUE(serverStillStalled);
  // The canceller waits until the file holds 65536 bytes and the server sends no more than that,
  // so the size is exact.
  EXPECT_EQ(fileBytes(), package.substr(0, 65536));
}

// A pause that comes once the transfer is over (while the finished file is
// hashed) or while a redirected transfer runs reaches only live transfers;
// the connections already closed left nothing behind in the token. ASan
// reports the wake-up of a freed transfer otherwise.
TEST_F(DownloadTest, PauseAfterTheTransferOrAfterARedirectTouchesNoClosedTransfer) {
  CancelToken finished;
  EXPECT_EQ(outcome(download(finished)), "ok");
  finished.cancel();  // the download task's token outlives its transfers

  ASSERT_TRUE(platform::removeFile(path));
  // This route redirects to mirror.example.test/pkg, a name that reaches the same server, so the
  // stall happens in the second exchange.
  manifest.URL = "https://cdn.example.test/moved";
  behaviour = Behaviour::Stall;
  CancelToken cancel;
  std::thread canceller = cancelOnceStalled(cancel);
  auto st = download(cancel);
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().canceled()) << st.error().message;
  EXPECT_EQ(fileBytes(), package.substr(0, 65536));
}

TEST_F(DownloadTest, OverallTimeLimitEndsTheExchange) {
  behaviour = Behaviour::Stall;
  // The stalled server would hold the connection for up to 20 seconds (2000 waits of 10 ms), so
  // the 300 ms limit ends the exchange first.
  auto client = cacheHTTPClient(300ms, server.options());
  auto st = cacheDownloadWithClient(CancelToken(), path, manifest, nullptr, *client);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().timeout()) << st.error().message;
}

TEST_F(DownloadTest, ProgressAtMostEveryIntervalWithMeasuredSpeed) {
  // Each reading of the clock moves it 300 ms, so an event follows every
  // second chunk and the speed is exact.
  auto now = std::make_shared<std::chrono::nanoseconds>(0);
  // The counter sits behind a shared pointer, so copies of this clock advance the same time.
  MonotonicClock clock = [now] { return *now += 300ms; };
  std::vector<cacheProgress> events;
  EXPECT_EQ(outcome(download(
                CancelToken(), [&](const cacheProgress& p) { events.push_back(p); }, clock)),
            "ok");
  ASSERT_FALSE(events.empty());
  std::int64_t prev = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e.toJSON().size(), 5u);
    EXPECT_EQ(e.status, "downloading");
    EXPECT_EQ(*e.size, manifest.Size);
    ASSERT_GT(*e.have, prev);
    // Two clock readings make 0.6 s. If the first event came at 32768 bytes, the speed would be
    // 32768 / 0.6, about 54613 bytes per second, and the eta 1015931 / 54613, about 18.6 s.
    EXPECT_DOUBLE_EQ(*e.speed, static_cast<double>(*e.have - prev) / 0.6);
    EXPECT_DOUBLE_EQ(*e.eta, static_cast<double>(manifest.Size - *e.have) / *e.speed);
    prev = *e.have;
  }

  // A transfer inside its first interval sends none.
  events.clear();
  ASSERT_TRUE(platform::removeFile(path));
  // Time never moves with this clock, so the interval cannot run out however many chunks arrive.
  MonotonicClock frozen = [] { return std::chrono::nanoseconds(5); };
  EXPECT_EQ(outcome(download(
                CancelToken(), [&](const cacheProgress& p) { events.push_back(p); }, frozen)),
            "ok");
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloadTest, UnsafePackagePathMakesNoRequest) {
  auto client = cacheHTTPClient(kDownloadTimeout, server.options());
  EXPECT_EQ(outcome(cacheDownloadWithClient(CancelToken(), "relative.zip", manifest, nullptr, *client)),
            std::string(pathguard::kMsgCacheNotLocal));
  // The link leads to the test's own folder, which exists, so the refusal comes from the link
  // itself and the message ends with the link's path, not the package's.
  const std::string link = dir / "link";
  const test::LinkKind kind = test::makeFolderLink(link, dir.path());
  ASSERT_NE(kind, test::LinkKind::None);
  EXPECT_EQ(
      outcome(cacheDownloadWithClient(CancelToken(), platform::joinPath(link, "p.zip"), manifest, nullptr, *client)),
      test::linkMessage(kind, pathguard::kMsgCacheSymlink, pathguard::kMsgCacheReparse) + link);
  EXPECT_TRUE(test::removeFolderLink(link, kind));
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace ovk::servercache
