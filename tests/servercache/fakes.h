// Doubles for the seams the cache service talks through: the window (Shell)
// and the process runner from the shared kit, and the HTTP client here.
// Everything else in these tests is real: folders, files, links, the settings
// store and ZIP packages.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_runner.h"
#include "fake_shell.h"
#include "servercache/cache_client.h"
#include "servercache/service.h"

namespace ovk::test {

// A body served from memory. With stallAt set, it hands out that many bytes
// and then blocks until the request is cancelled, like a stalled server.
class MemoryBody : public net::Body {
 public:
  MemoryBody(std::string data, std::int64_t stallAt, CancelToken cancel)
      : data_(std::move(data)), stallAt_(stallAt), cancel_(std::move(cancel)) {}
  Result<std::size_t> read(char* buf, std::size_t n) override {
    std::size_t end = data_.size();
    if (stallAt_ >= 0) end = std::min<std::size_t>(end, static_cast<std::size_t>(stallAt_));
    if (pos_ >= end && stallAt_ >= 0) {
      std::mutex m;
      std::condition_variable cv;
      bool woke = false;
      auto reg = cancel_.onCancel([&] {
        std::lock_guard lock(m);
        woke = true;
        cv.notify_all();
      });
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return woke; });
      return Error("GET: permintaan dibatalkan.", ErrorKind::Canceled);
    }
    std::size_t take = std::min(n, end - pos_);
    std::memcpy(buf, data_.data() + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
  std::int64_t stallAt_;
  CancelToken cancel_;
};

// Answers GET requests from a table of URL to resource; honours Range.
class FakeHTTP {
 public:
  struct Resource {
    int status = 200;
    std::string body;
    std::int64_t stallAt = -1;
  };

  void set(const std::string& url, Resource r) {
    std::lock_guard lock(mu_);
    resources_[url] = std::move(r);
  }
  std::vector<net::Request> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

  class Client : public net::HTTPClient {
   public:
    explicit Client(FakeHTTP& owner) : owner_(owner) {}
    Result<net::Response> get(const CancelToken& cancel,
                                          const net::Request& request) override {
      Resource r;
      {
        std::lock_guard lock(owner_.mu_);
        owner_.requests_.push_back(request);
        auto it = owner_.resources_.find(request.url);
        if (it == owner_.resources_.end()) {
          net::Response missing;
          missing.status = 404;
          missing.url = request.url;
          missing.contentLength = 0;
          missing.body = body("", -1, cancel);
          return missing;
        }
        r = it->second;
      }
      net::Response resp;
      resp.status = r.status;
      resp.url = request.url;
      std::int64_t from = 0;
      for (const auto& [k, v] : request.headers) {
        if (k == "Range") from = std::stoll(v.substr(6));
      }
      std::string data = r.body;
      if (from > 0 && r.status == 200) {
        resp.status = 206;
        const auto size = static_cast<std::int64_t>(r.body.size());
        resp.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) +
                                                       "/" + std::to_string(size));
        data = r.body.substr(static_cast<std::size_t>(from));
      }
      resp.contentLength = static_cast<std::int64_t>(data.size());
      resp.body = body(std::move(data), r.stallAt < 0 ? -1 : std::max<std::int64_t>(0, r.stallAt - from), cancel);
      return resp;
    }

   private:
    static std::unique_ptr<net::Body> body(std::string data, std::int64_t stallAt,
                                                       const CancelToken& cancel) {
      return std::make_unique<MemoryBody>(std::move(data), stallAt, cancel);
    }
    FakeHTTP& owner_;
  };

  servercache::HTTPClientFactory factory() {
    return [this](std::chrono::milliseconds) { return std::make_unique<Client>(*this); };
  }

 private:
  std::mutex mu_;
  std::map<std::string, Resource> resources_;
  std::vector<net::Request> requests_;
};

}  // namespace ovk::test
