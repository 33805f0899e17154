// A second process owning a stage, as another launcher's installation does:
// it makes the stage, does `then` with it, says where it is and waits to be
// killed, leaving whatever it made behind as a killed launcher would.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/stage.h"

namespace ovk::test {

class StageOwner {
 public:
  StageOwner(const std::string& dir, std::string_view prefix,
             const std::function<void(platform::StageDir&)>& then = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      auto stage = platform::StageDir::create(dir, prefix);
      std::string said = stage ? stage->path() : "error: " + stage.error().message;
      if (stage && then) then(*stage);
      said += '\n';
      if (::write(fds[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') path_ += c;
    ::close(fds[0]);
  }
  ~StageOwner() { kill(); }
  StageOwner(const StageOwner&) = delete;
  StageOwner& operator=(const StageOwner&) = delete;

  // The stage's path, or "error: ..." when it could not be made.
  const std::string& path() const { return path_; }
  // Ends the owner the way a crash or a forced kill does: no clean-up runs.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

}  // namespace ovk::test
