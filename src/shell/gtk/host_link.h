// What the window needs from the host: the three hooks and the one bound
// operation. The launcher binds them to App; window tests bind a scripted host.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace ovk::gtkshell {

struct HostLink {
  // Runs once on a thread of its own, right after the window and its web view exist.
  std::function<void(shell::Shell*)> startup;
  // One page call: command name and the JSON text of each argument; answers
  // the Response as JSON text. Runs on a worker thread, one per call.
  std::function<std::string(std::string_view name, const std::vector<std::string>& args)> call;
  // Runs once after the window's loop has ended.
  std::function<void()> shutdown;
};

}  // namespace ovk::gtkshell
