// Runs ovk-admin with arguments and an environment, collecting its exit
// code, standard output and standard error; in the foreground or in the
// background.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "temp_dir.h"

namespace ovk::test {

struct AdminRun {
  int code = -1;
  std::string out;
  std::string err;
};

// ovk-admin started in the background: asked to stop and waited for by the
// test.
class AdminProcess {
 public:
  explicit AdminProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    auto started = ProgramProcess::start(OVK_ADMIN_PATH, {args, env, io_ / "out", io_ / "err"});
    if (!started) {
      ADD_FAILURE() << started.error().message;
      return;
    }
    process_.emplace(std::move(*started));
  }

  // Asks it to stop as a service manager or a console asks (see
  // ProgramProcess::stop); false when no such request can be sent.
  bool stop() { return process_ && process_->stop(); }
  bool running() { return process_ && process_->running(); }
  // Waits for the end; the exit code is -1 when a signal ended it.
  AdminRun finish() { return collect(process_ ? process_->wait() : -1); }
  // Ends it at once (code -1), then the same.
  AdminRun kill() { return collect(process_ ? process_->kill() : -1); }

 private:
  AdminRun collect(int code) {
    AdminRun r;
    r.code = code;
    r.out = lines(readFile(io_ / "out"));
    r.err = lines(readFile(io_ / "err"));
    return r;
  }
  // A Windows program ends its lines with CR LF (the C runtime's text mode);
  // the tests compare lines.
  static std::string lines(std::string text) {
#ifdef _WIN32
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    }
    return out;
#else
    return text;
#endif
  }

  TempDir io_;
  std::optional<ProgramProcess> process_;
};

inline AdminRun runAdmin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  return AdminProcess(args, env).finish();
}

}  // namespace ovk::test
