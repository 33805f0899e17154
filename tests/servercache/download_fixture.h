// The package download against a real local HTTPS server that plays the
// package host in one of several ways (ranges honoured or not, cut
// transfers, stalls), shared by the download tests of both systems and the
// Linux-only ones.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "https_server.h"
#include "package_fixture.h"
#include "servercache/download.h"
#include "temp_dir.h"

namespace ovk::servercache {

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
  // Cancels once the first 64 KiB of a stalled transfer are in the file
  // (bounded by a count of looks, not by time); join before cancel goes.
  std::thread cancelOnceStalled(CancelToken& cancel) {
    return std::thread([this, &cancel] {
      for (int i = 0; i < 20000; ++i) {
        auto st = platform::statEntry(path);
        if (st && st->size >= 65536) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      cancel.cancel();
    });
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

inline std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }

}  // namespace ovk::servercache
