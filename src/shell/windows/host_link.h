// What the window needs from the host: the three hooks and the one bound
// operation. The launcher binds them to App (main.cpp).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell_api/shell.h"

namespace ovk::winshell {

struct HostLink {
  // The Response as JSON text, or nothing when the call could not be
  // delivered (the page sees a rejected call).
  using Answer = std::function<void(std::optional<std::string> responseJSON)>;

  // Runs once on a thread of its own, right after the window and its web view exist.
  std::function<void(shell::Shell*)> startup;
  // One page call: returns at once; the host answers on a worker of its own
  // (the call pool), exactly once.
  std::function<void(std::string name, std::vector<std::string> args, Answer answer)> call;
  // Runs once after the window's loop has ended: stops the host's work and
  // returns when no call runs any more.
  std::function<void()> shutdown;
};

}  // namespace ovk::winshell
