// On Windows the file manager is Explorer, started on its own with the path
// (and "/select," for a file to show selected).
#include "platform/file_manager.h"

#include "platform/env.h"
#include "platform/winexplorer.h"
#include "platform/winpath.h"

namespace ovk::platform {

Status showInFileManager(ProcessRunner& runner, std::string_view path, bool select) {
  std::vector<std::string> argv{win::explorerProgram(getEnv("SystemRoot"))};
  // Explorer reads its arguments itself and knows only backslashes.
  for (auto& arg : win::explorerArgs(win::cleanPath(path), select)) argv.push_back(std::move(arg));
  return runner.startDetached(argv, "");
}

}  // namespace ovk::platform
