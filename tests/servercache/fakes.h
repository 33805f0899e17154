// Doubles for the seams the cache service talks through: the window (Shell),
// the HTTP client and the process runner. Everything else in these tests is
// real: folders, files, links, the settings store and ZIP packages.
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

#include "platform/process.h"
#include "servercache/http_client.h"
#include "servercache/service.h"
#include "shell/shell.h"

namespace ovk::test {

// Generous: a safety net for a hung task, never a speed requirement.
inline constexpr std::chrono::seconds kPatience{120};

class FakeShell : public shell::Shell {
 public:
  void quit() override {}
  void minimize() override {}
  Result<std::string> clipboardRead() override { return std::string(); }
  Status clipboardWrite(std::string_view) override { return {}; }
  Result<std::string> folderDialog(const shell::FolderDialogOptions& options) override {
    std::lock_guard lock(mu_);
    dialogTitles.push_back(options.title);
    dialogDefaults.push_back(options.defaultDirectory);
    if (folderAnswers.empty()) return std::string();
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
  Result<std::string> saveDialog(const shell::SaveDialogOptions&) override { return std::string(); }
  Status openURL(std::string_view) override { return {}; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mu_);
    events.push_back({std::string(event), payload});
    cv_.notify_all();
  }

  // Waits for an event whose status is `status` and returns its payload.
  nlohmann::json waitFor(const std::string& status) {
    std::unique_lock lock(mu_);
    nlohmann::json found;
    cv_.wait_for(lock, kPatience, [&] {
      for (const auto& [name, p] : events) {
        if (p.value("status", "") == status) {
          found = p;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::string> statuses() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [name, p] : events) out.push_back(name + " " + p.value("status", ""));
    return out;
  }
  void clearEvents() {
    std::lock_guard lock(mu_);
    events.clear();
  }

  std::deque<Result<std::string>> folderAnswers;
  std::vector<std::string> dialogTitles, dialogDefaults;
  std::vector<std::pair<std::string, nlohmann::json>> events;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

// A body served from memory. With stallAt set, it hands out that many bytes
// and then blocks until the request is cancelled, like a stalled server.
class MemoryBody : public servercache::HTTPBody {
 public:
  MemoryBody(std::string data, std::int64_t stallAt, servercache::CancelToken cancel)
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
  servercache::CancelToken cancel_;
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
  std::vector<servercache::HTTPRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

  class Client : public servercache::HTTPClient {
   public:
    explicit Client(FakeHTTP& owner) : owner_(owner) {}
    Result<servercache::HTTPResponse> get(const servercache::CancelToken& cancel,
                                          const servercache::HTTPRequest& request) override {
      Resource r;
      {
        std::lock_guard lock(owner_.mu_);
        owner_.requests_.push_back(request);
        auto it = owner_.resources_.find(request.url);
        if (it == owner_.resources_.end()) {
          servercache::HTTPResponse missing;
          missing.status = 404;
          missing.url = request.url;
          missing.contentLength = 0;
          missing.body = body("", -1, cancel);
          return missing;
        }
        r = it->second;
      }
      servercache::HTTPResponse resp;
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
    static std::unique_ptr<servercache::HTTPBody> body(std::string data, std::int64_t stallAt,
                                                       const servercache::CancelToken& cancel) {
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
  std::vector<servercache::HTTPRequest> requests_;
};

// Records what would have been started; gdbus answers as configured.
class FakeRunner : public platform::ProcessRunner {
 public:
  Result<std::string> processList() override { return std::string(); }
  Result<platform::RunOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
    std::lock_guard lock(mu_);
    runs.push_back(argv);
    if (!fileManagerStarts) return Error("exec gdbus: No such file or directory");
    platform::RunOutput out;
    out.exitStatus = fileManagerStatus;
    return out;
  }
  Status startDetached(const std::vector<std::string>& argv, std::string_view) override {
    std::lock_guard lock(mu_);
    detached.push_back(argv);
    if (!openerStarts) return Error("exec xdg-open: No such file or directory");
    return {};
  }
  Status openProgram(const platform::ProgramLaunch&) override { return {}; }

  bool fileManagerStarts = true;
  int fileManagerStatus = 0;
  bool openerStarts = true;
  std::vector<std::vector<std::string>> runs, detached;

 private:
  std::mutex mu_;
};

}  // namespace ovk::test
