/*
 * Resumes a package download from the length of the local file and ends in cacheVerify. That
 * length decides whether to verify at once, refuse, or request what is left. startingOffset then
 * checks the response before the file is opened, and the read loop writes within the manifest's
 * size while ProgressMeter reports. Errors return early and leave the partial file for a later
 * call.
 */
#include "servercache/download.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "pathguard/cache_paths.h"
#include "platform/fs.h"

namespace ovk::servercache {

namespace {

// A failed stat counts as length 0, so a missing file becomes a download from the first byte.
std::int64_t localLength(std::string_view path) {
  auto st = platform::statEntry(path);
  return st ? static_cast<std::int64_t>(st->size) : 0;
}

// Sends "downloading" at most once per interval, measured only when data
// arrives, so the speed it reports is never zero.
class ProgressMeter {
 public:
  ProgressMeter(const CacheProgressFn& fn, const MonotonicClock& clock, std::int64_t size, std::int64_t start)
      : fn_(fn), clock_(clock), size_(size), reported_(start), mark_(clock()) {}

  void received(std::int64_t have) {
    auto now = clock_();
    auto elapsed = now - mark_;
    // An early call leaves mark_ and reported_ alone, so its bytes are counted in the next report.
    if (elapsed < kProgressInterval) return;
    double seconds = static_cast<double>(elapsed.count()) / 1e9;
    double speed = static_cast<double>(have - reported_) / seconds;
    if (fn_) {
      cacheProgress p;
      p.status = "downloading";
      p.have = have;
      p.size = size_;
      p.speed = speed;
      // With 3000000 bytes in 0.5 s, speed is 6000000, and 12000000 bytes left give an eta of 2 s.
      p.eta = static_cast<double>(size_ - have) / speed;
      fn_(p);
    }
    mark_ = now;
    reported_ = have;
  }

 private:
  const CacheProgressFn& fn_;
  const MonotonicClock& clock_;
  std::int64_t size_;
  std::int64_t reported_;
  std::chrono::nanoseconds mark_;
};

// Steps 7 and 8 of a transfer: where the body starts in the file, or why the
// response cannot be used.
Result<std::int64_t> startingOffset(const net::Response& resp, std::int64_t local, std::int64_t size) {
  std::int64_t start = 0;
  if (resp.status == 206) {
    // With local 400 and size 1000 this is "bytes 400-999/1000", and a declared length must then
    // be 600.
    const std::string want =
        "bytes " + std::to_string(local) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
    auto got = resp.header("Content-Range");
    if (!got || *got != want) return Error(kMsgContentRange);
    start = local;
  } else if (resp.status != 200) {
    return Error("Download gagal (HTTP " + std::to_string(resp.status) + ").");
  }
  if (resp.contentLength >= 0 && resp.contentLength != size - start) return Error(kMsgLengthMismatch);
  return start;
}

}  // namespace

Status cacheDownload(const CancelToken& cancel, std::string_view path, const cacheManifest& m,
                     const CacheProgressFn& progress, const net::GuardedClientOptions& options) {
  auto client = cacheHTTPClient(kDownloadTimeout, options);
  return cacheDownloadWithClient(cancel, path, m, progress, *client);
}

Status cacheDownloadWithClient(const CancelToken& cancel, std::string_view path, const cacheManifest& m,
                               const CacheProgressFn& progress, net::HTTPClient& client, const MonotonicClock& clock) {
  if (auto st = pathguard::cacheSafePath(path); !st) return st;
  const std::int64_t local = localLength(path);
  if (local == m.Size) return cacheVerify(path, m);
  if (local > m.Size) return Error(kMsgLocalTooLarge);

  net::Request req{m.URL, {}};
  if (local > 0) req.headers.emplace_back("Range", "bytes=" + std::to_string(local) + "-");
  auto resp = client.get(cancel, req);
  if (!resp) return resp.error();
  auto start = startingOffset(*resp, local, m.Size);
  if (!start) return start.error();

  // A 200 answer to a range request gives start 0: the old bytes are truncated and the whole
  // package is written anew.
  auto file = platform::openFile(path, *start > 0 ? platform::OpenMode::Append : platform::OpenMode::Truncate, 0600);
  if (!file) return file.error();

  std::int64_t received = *start;
  ProgressMeter meter(progress, clock, m.Size, received);
  std::vector<char> buf(kDownloadBufferBytes);
  for (;;) {
    auto n = resp->body->read(buf.data(), buf.size());
    if (!n) {
      (void)file->close();
      return n.error();
    }
    // A body that ends early also leaves the loop here; the total is not compared with m.Size, so
    // that is left to cacheVerify.
    if (*n == 0) break;
    const auto count = static_cast<std::int64_t>(*n);
    // Checked before the write, so a chunk that would pass m.Size is not written, even when the
    // response declared no length.
    if (received + count > m.Size) {
      (void)file->close();
      return Error(kMsgOverManifest);
    }
    if (auto st = file->writeAll(std::string_view(buf.data(), *n)); !st) {
      (void)file->close();
      return st;
    }
    received += count;
    meter.received(received);
  }
  if (auto st = file->sync(); !st) {
    (void)file->close();
    return st;
  }
  if (auto st = file->close(); !st) return st;
  resp->body.reset();
  return cacheVerify(path, m);
}

}  // namespace ovk::servercache
