// What a window needs from the host: the three hooks and the one bound
// operation. The launchers bind them to App (host/app_link.h); the window
// tests bind a scripted host.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell_api/shell.h"

namespace ovk::shell {

struct HostLink {
  // What a call's answer goes to: the Response as JSON text, or nothing when
  // the call could not be delivered (the page sees a rejected call).
  using Answer = std::function<void(std::optional<std::string> responseJSON)>;

  // Runs once on a thread of its own, right after the window and its web view exist.
  std::function<void(Shell*)> startup;
  // One page call: command name and the JSON text of each argument. Returns
  // at once; the host runs the call on a worker of its own (the call pool)
  // and hands the answer to `answer` there, exactly once.
  std::function<void(std::string name, std::vector<std::string> args, Answer answer)> call;
  // Runs once after the window's loop has ended: stops the host's work and
  // returns when no call runs any more.
  std::function<void()> shutdown;
};

}  // namespace ovk::shell
