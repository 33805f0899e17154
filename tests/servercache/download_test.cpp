#include "servercache/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "https_server.h"
#include "package_fixture.h"
#include "pathguard/cache_paths.h"
#include "temp_dir.h"

namespace ovk::servercache {
namespace {

using namespace std::chrono_literals;

// How the package server answers; each test picks one.
enum class Behaviour {
  Ranges,          // honours "bytes=N-" with a correct 206
  IgnoreRange,     // always 200 with the whole package
  StarTotal,       // 206 whose Content-Range total is "*"
  OtherStart,      // 206 starting one byte before the asked offset
  NoContentRange,  // 206 without Content-Range
  LengthLie,       // 200 declaring one byte more than the package
  CutWithLength,   // declares the rest, sends half of it, drops the connection
  CutChunked,      // no declared length, sends half of the rest, ends cleanly
  Chunked,         // no declared length, the whole rest
  Oversend,        // no declared length, the rest and 5000 bytes more
  NotFound,        // 404
  Stall,           // 64 KiB, then waits until released
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.http().Get("/pkg", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    server.http().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("https://mirror.example.test/pkg", 302);
    });
    server.start();
    manifest = test::manifestFor(package, "https://cdn.example.test/pkg");
    path = dir / "ovk-cache-2026.12.1.zip";
  }
  void TearDown() override { released = true; }

  void serve(const httplib::Request& req, httplib::Response& res) {
    test::ignoreRangeHandling(req);
    std::size_t offset = 0;
    std::string range = req.get_header_value("Range");
    {
      std::lock_guard lock(mu);
      ranges.push_back(range);
    }
    if (range.rfind("bytes=", 0) == 0) offset = std::stoul(range.substr(6));
    const std::size_t size = package.size();
    auto partial = [&](std::size_t from, const std::string& contentRange) {
      res.status = 206;
      if (!contentRange.empty()) res.set_header("Content-Range", contentRange);
      res.set_content(package.substr(from), "application/zip");
    };
    const std::string total = std::to_string(size);
    const std::string last = std::to_string(size - 1);
    switch (behaviour.load()) {
      case Behaviour::Ranges:
        if (offset == 0) return res.set_content(package, "application/zip");
        return partial(offset, "bytes " + std::to_string(offset) + "-" + last + "/" + total);
      case Behaviour::IgnoreRange:
        return res.set_content(package, "application/zip");
      case Behaviour::StarTotal:
        return partial(offset, "bytes " + std::to_string(offset) + "-" + last + "/*");
      case Behaviour::OtherStart:
        return partial(offset - 1, "bytes " + std::to_string(offset - 1) + "-" + last + "/" + total);
      case Behaviour::NoContentRange:
        return partial(offset, "");
      case Behaviour::LengthLie:
        res.set_content_provider(
            size + 1, "application/zip", [this](std::size_t off, std::size_t len, httplib::DataSink& sink) {
              std::string chunk = off < package.size() ? package.substr(off, len) : std::string(1, 'x');
              return sink.write(chunk.data(), chunk.size());
            });
        return;
      case Behaviour::CutWithLength: {
        std::size_t rest = size - offset;
        if (offset > 0) {
          res.status = 206;
          res.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" + last + "/" + total);
        }
        res.set_content_provider(rest, "application/zip",
                                 [this, offset, rest](std::size_t off, std::size_t, httplib::DataSink& sink) {
                                   if (off >= rest / 2) return false;  // drop the connection
                                   std::string chunk = package.substr(offset + off, rest / 2 - off);
                                   return sink.write(chunk.data(), chunk.size());
                                 });
        return;
      }
      case Behaviour::CutChunked:
      case Behaviour::Chunked:
      case Behaviour::Oversend: {
        std::string body = package.substr(offset);
        if (behaviour == Behaviour::CutChunked) body.resize(body.size() / 2);
        if (behaviour == Behaviour::Oversend) body += std::string(5000, 'z');
        if (offset > 0) {
          res.status = 206;
          res.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" + last + "/" + total);
        }
        res.set_chunked_content_provider("application/zip", [body](std::size_t off, httplib::DataSink& sink) {
          if (off >= body.size()) {
            sink.done();
            return true;
          }
          std::size_t n = std::min<std::size_t>(body.size() - off, 100000);
          return sink.write(body.data() + off, n);
        });
        return;
      }
      case Behaviour::NotFound:
        res.status = 404;
        return res.set_content("nope", "text/plain");
      case Behaviour::Stall:
        res.set_content_provider(size, "application/zip",
                                 [this](std::size_t off, std::size_t, httplib::DataSink& sink) {
                                   if (off == 0) return sink.write(package.data(), 65536);
                                   for (int i = 0; i < 2000 && !released; ++i) std::this_thread::sleep_for(10ms);
                                   return false;
                                 });
        return;
    }
  }

  Status download(const CancelToken& cancel = CancelToken(), const CacheProgressFn& progress = nullptr,
                  const MonotonicClock& clock = steadyClock()) {
    auto client = cacheHTTPClient(kDownloadTimeout, server.options());
    return cacheDownloadWithClient(cancel, path, manifest, progress, *client, clock);
  }
  std::string fileBytes() const {
    auto r = platform::readFile(path);
    return r ? *r : std::string("<missing>");
  }
  void writeLocal(std::string_view bytes) {
    auto f = platform::openFile(path, platform::OpenMode::Truncate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->writeAll(bytes));
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu);
    return ranges;
  }

  const std::string package = test::randomBytes((1 << 20) + 123);
  test::HttpsServer server;
  test::TempDir dir;
  cacheManifest manifest;
  std::string path;
  std::atomic<Behaviour> behaviour{Behaviour::Ranges};
  std::atomic<bool> released{false};
  std::mutex mu;
  std::vector<std::string> ranges;  // the Range header of each request, "" when none
};

std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }

TEST_F(DownloadTest, FreshDownloadIsWrittenAndVerified) {
  for (Behaviour b : {Behaviour::Ranges, Behaviour::Chunked}) {
    behaviour = b;
    ASSERT_TRUE(platform::removeFile(path));
    EXPECT_EQ(outcome(download()), "ok");
    EXPECT_EQ(fileBytes(), package);
  }
  EXPECT_EQ(requests(), (std::vector<std::string>{"", ""}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // created 0600
}

TEST_F(DownloadTest, ResumeAsksForTheRestAndAppends) {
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
    writeLocal(prefix);
    EXPECT_EQ(outcome(download()), c.want);
    EXPECT_EQ(fileBytes(), prefix);
  }
  // The declared length is checked against the whole package on a fresh 200.
  ASSERT_TRUE(platform::removeFile(path));
  behaviour = Behaviour::LengthLie;
  EXPECT_EQ(outcome(download()), std::string(kMsgLengthMismatch));
}

TEST_F(DownloadTest, CutWithDeclaredLengthFailsThenResumes) {
  behaviour = Behaviour::CutWithLength;
  auto st = download();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message.rfind("GET \"https://cdn.example.test/pkg\": ", 0), 0u) << st.error().message;
  const std::string partial = fileBytes();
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
  EXPECT_LE(got.size(), package.size());
  EXPECT_EQ(got, package.substr(0, got.size()));
}

TEST_F(DownloadTest, LocalFileOfManifestSizeIsVerifiedWithoutRequest) {
  writeLocal(package);
  EXPECT_EQ(outcome(download()), "ok");
  std::string wrong = package;
  wrong[12345] ^= 1;
  writeLocal(wrong);
  EXPECT_EQ(outcome(download()), std::string(kMsgHashMismatch));
  EXPECT_EQ(fileBytes(), wrong);  // never deleted here
  writeLocal(package + "x");
  EXPECT_EQ(outcome(download()), std::string(kMsgLocalTooLarge));
  EXPECT_EQ(fileBytes(), package + "x");
  EXPECT_TRUE(requests().empty());
}

TEST_F(DownloadTest, CancelEndsAStalledTransferAndKeepsTheBytes) {
  behaviour = Behaviour::Stall;
  CancelToken cancel;
  std::thread canceller([&] {
    for (int i = 0; i < 20000; ++i) {
      auto st = platform::statEntry(path);
      if (st && st->size >= 65536) break;
      std::this_thread::sleep_for(1ms);
    }
    cancel.cancel();
  });
  auto st = download(cancel);
  const bool serverStillStalled = !released;
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().canceled()) << st.error().message;
  EXPECT_TRUE(serverStillStalled);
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
  manifest.URL = "https://cdn.example.test/moved";
  behaviour = Behaviour::Stall;
  CancelToken cancel;
  std::thread canceller([&] {
    for (int i = 0; i < 20000; ++i) {
      auto st = platform::statEntry(path);
      if (st && st->size >= 65536) break;
      std::this_thread::sleep_for(1ms);
    }
    cancel.cancel();
  });
  auto st = download(cancel);
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().canceled()) << st.error().message;
  EXPECT_EQ(fileBytes(), package.substr(0, 65536));
}

TEST_F(DownloadTest, OverallTimeLimitEndsTheExchange) {
  behaviour = Behaviour::Stall;
  auto client = cacheHTTPClient(300ms, server.options());
  auto st = cacheDownloadWithClient(CancelToken(), path, manifest, nullptr, *client);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().timeout()) << st.error().message;
}

TEST_F(DownloadTest, ProgressAtMostEveryIntervalWithMeasuredSpeed) {
  // Each reading of the clock moves it 300 ms, so an event follows every
  // second chunk and the speed is exact.
  auto now = std::make_shared<std::chrono::nanoseconds>(0);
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
    EXPECT_DOUBLE_EQ(*e.speed, static_cast<double>(*e.have - prev) / 0.6);
    EXPECT_DOUBLE_EQ(*e.eta, static_cast<double>(manifest.Size - *e.have) / *e.speed);
    prev = *e.have;
  }

  // A transfer inside its first interval sends none.
  events.clear();
  ASSERT_TRUE(platform::removeFile(path));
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
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(outcome(cacheDownloadWithClient(CancelToken(), dir / "link/p.zip", manifest, nullptr, *client)),
            std::string(pathguard::kMsgCacheSymlink) + (dir / "link"));
  EXPECT_TRUE(requests().empty());
}

TEST(CacheVerify, Table) {
  test::TempDir dir;
  const std::string pkg = test::randomBytes(4096, 3);
  auto m = test::manifestFor(pkg, "https://cdn.example.test/pkg");
  const std::string file = dir / "p.zip";
  {
    auto f = platform::openFile(file, platform::OpenMode::Truncate);
    ASSERT_TRUE(f && f->writeAll(pkg));
  }
  EXPECT_EQ(outcome(cacheVerify(file, m)), "ok");
  auto upper = m;
  for (auto& c : upper.SHA256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(outcome(cacheVerify(file, upper)), "ok");
  auto bigger = m;
  bigger.Size += 1;
  EXPECT_EQ(outcome(cacheVerify(file, bigger)), std::string(kMsgSizeMismatch));
  ASSERT_TRUE(platform::makeDirs(dir / "folder.zip"));
  EXPECT_EQ(outcome(cacheVerify(dir / "folder.zip", m)), std::string(kMsgSizeMismatch));
  auto missing = cacheVerify(dir / "missing.zip", m);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound()) << missing.error().message;
}

}  // namespace
}  // namespace ovk::servercache
