// The words for a finished run, the same on every platform.
#include "platform/process.h"

namespace ovk::platform {

std::string runFailure(const RunOutput& out, std::chrono::milliseconds timeout) {
  if (out.timedOut) return "killed after " + std::to_string(timeout.count()) + " ms";
  if (out.exitStatus == -1) return "ended by a signal";
  if (out.exitStatus != 0) return "exit status " + std::to_string(out.exitStatus);
  return {};
}

}  // namespace ovk::platform
