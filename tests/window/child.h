// Programs the window tests start: the launcher, the probe, X tools.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovk::windowtest {

// A started program whose output goes to files in `dir`.
class Child {
 public:
  // `env` changes the inherited environment: a value sets, nullopt removes.
  Child(const std::vector<std::string>& argv, const std::string& dir,
        const std::map<std::string, std::optional<std::string>>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Exit code once it ended, polling up to the limit; nullopt while it runs
  // (or when a signal ended it).
  std::optional<int> waitExit(std::chrono::seconds limit);
  bool running();
  void signal(int sig);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outPath_, errPath_;
};

// Runs a command to its end and returns its standard output.
std::string capture(const std::vector<std::string>& argv);

// Polls `cond` every 100 ms until it holds or the (generous) limit passes.
template <typename F>
bool eventually(F cond, std::chrono::seconds limit = std::chrono::seconds(90)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    struct timespec ts {
      0, 100'000'000
    };
    nanosleep(&ts, nullptr);
  }
  return cond();
}

}  // namespace ovk::windowtest
