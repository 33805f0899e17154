// The page calls a window has handed to the host and that have not answered
// yet: a window waits for them before it goes, since each answer still
// reaches into the window's bridge.
#pragma once
#include <condition_variable>
#include <mutex>

#include "shell/common/page_call.h"
#include "shell_api/host_link.h"

namespace ovk::shell {

class HostCalls {
 public:
  explicit HostCalls(HostLink& host) : host_(host) {}
  HostCalls(const HostCalls&) = delete;
  HostCalls& operator=(const HostCalls&) = delete;

  // Hands the call to the host. `answer` runs once, on the host's worker;
  // when it has returned the call no longer counts.
  void call(PageCall call, HostLink::Answer answer);
  // Waits until every call handed to the host has answered.
  void waitIdle();

 private:
  void begin();
  void end();

  HostLink& host_;
  std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
};

}  // namespace ovk::shell
