// On Linux the file manager is the freedesktop FileManager1 D-Bus service,
// with the default handler for folders as the fallback.
#include "platform/posix/file_manager.h"

#include <chrono>

#include "common/text.h"
#include "platform/file_manager.h"
#include "platform/paths.h"

namespace ovk::platform {

namespace {

// The D-Bus call returns as soon as the file manager has taken the request,
// so this bounds only a hung session bus, not the file manager's window.
constexpr std::chrono::milliseconds kFileManagerCallLimit{5000};

}  // namespace

std::string xdg::fileURI(std::string_view path) { return "file://" + percentEncode(path, "/"); }

std::vector<std::string> xdg::fileManagerCall(std::string_view path, bool select) {
  // The URI holds no quote or backslash after encoding, so it can sit in the
  // GVariant text literal as it is.
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          select ? "org.freedesktop.FileManager1.ShowItems" : "org.freedesktop.FileManager1.ShowFolders",
          "['" + fileURI(path) + "']",
          ""};
}

Status showInFileManager(ProcessRunner& runner, std::string_view path, bool select) {
  std::string item = cleanPath(path);
  auto shown = runner.run(xdg::fileManagerCall(item, select), kFileManagerCallLimit);
  if (shown && shown->exitStatus == 0 && !shown->timedOut) return {};
  // No file manager on the session bus: open the folder with the desktop's
  // default handler instead (without the selection).
  std::string folder = select ? parentPath(item) : item;
  return runner.startDetached({"xdg-open", folder}, "");
}

}  // namespace ovk::platform
