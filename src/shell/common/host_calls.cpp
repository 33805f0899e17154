#include "shell/common/host_calls.h"

#include <utility>

namespace ovk::shell {

void HostCalls::call(PageCall call, HostLink::Answer answer) {
  begin();
  host_.call(std::move(call.name), std::move(call.args),
             [this, answer = std::move(answer)](std::optional<std::string> response) {
               answer(std::move(response));
               end();
             });
}

void HostCalls::begin() {
  std::lock_guard lock(mu_);
  ++running_;
}

void HostCalls::end() {
  // Notified under the lock: the waiter may destroy the window's bridge (and
  // this) as soon as it sees zero, and must not do so before this thread is
  // done with it.
  std::lock_guard lock(mu_);
  --running_;
  cv_.notify_all();
}

void HostCalls::waitIdle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace ovk::shell
