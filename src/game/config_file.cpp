#include "game/config_file.h"

#include <optional>

#include "pathguard/safe_path.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::game {

namespace {

// New files get the folder's ordinary default rights (the umask decides).
constexpr std::uint32_t kNewFileMode = 0666;

// Removes a file by name when it goes out of scope; the removal's own
// failure is of no interest (after a successful rename nothing is there).
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() { (void)platform::removeFile(path_); }

 private:
  std::string path_;
};

// Writes, flushes and closes; the first write or flush failure wins over a
// close failure.
Status writeSyncClose(platform::File& f, std::string_view bytes) {
  Status st = f.writeAll(bytes);
  if (st) st = f.sync();
  Status closed = f.close();
  if (!st) return st;
  return closed;
}

}  // namespace

std::string ConfigText::join() const {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ending;
    out += lines[i];
  }
  return out;
}

bool gameIsFiveMApp(std::string_view path) {
  if (path.empty() || !platform::isLocalAbsolute(path)) return false;
  std::string ini = platform::joinPath(path, "CitizenFX.ini");
  if (!pathguard::gameSafePath(ini)) return false;
  return pathguard::gameRegularFile(ini);
}

Result<std::string> gameCFXPath(std::string_view name, const FiveMInstallation& fivem) {
  if (fivem.citizenFX.empty()) return Error(kMsgNoAppData);
  return platform::joinPath(fivem.citizenFX, name);
}

ConfigText gameSplitText(std::string_view text) {
  ConfigText out;
  const bool crlf = text.find("\r\n") != std::string_view::npos;
  out.ending = crlf ? "\r\n" : "\n";
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF counts as LF
    if (c == '\n') {
      out.lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  out.lines.push_back(std::move(line));
  return out;
}

namespace {

// FiveM's files are read only when they are plain files, decided on the
// opened descriptor: a pipe in their place would otherwise hold the reader
// (and the game lock) for good.
Result<std::string> gameReadFile(std::string_view path) {
  auto bytes = platform::readFile(path, kMaxConfigBytes);
  if (bytes) return bytes;
  if (bytes.error().kind == ErrorKind::NotRegular) return Error(kMsgConfigNotRegular);
  if (bytes.error().kind == ErrorKind::TooLarge) return Error(kMsgConfigTooLarge);
  return bytes.error();
}

}  // namespace

Result<ConfigText> gameLoadText(std::string_view path) {
  if (auto st = pathguard::gameSafePath(path); !st) return st.error();
  auto text = gameReadFile(path);
  if (!text) return text.error();
  return gameSplitText(*text);
}

Status gameWriteBackup(std::string_view path, std::string_view content) {
  if (auto st = pathguard::gameSafePath(path); !st) return st;
  auto target = platform::statEntry(path);
  if (!target) return target.error();
  if (!target->isRegular || target->isReparsePoint) return Error(kMsgConfigNotRegular);
  auto old = gameReadFile(path);
  if (!old) return old.error();

  const std::string dir = platform::parentPath(path);
  const std::string name = platform::baseName(path);
  {
    auto backup = platform::createUniqueFile(dir, name + std::string(kBackupInfix), "", kNewFileMode);
    if (!backup) return backup.error();
    // The backup stays whatever happens next: it is the player's way back.
    if (auto st = writeSyncClose(*backup, *old); !st) return st;
  }

  auto tmp = platform::createUniqueFile(dir, kTempPrefix, "", kNewFileMode);
  if (!tmp) return tmp.error();
  RemoveOnExit cleanup(tmp->path());
  if (auto st = writeSyncClose(*tmp, content); !st) return st;
  // A folder on the way may have been swapped for a link while we wrote.
  if (auto st = pathguard::gameSafePath(path); !st) return st;
  if (auto st = platform::renameReplace(tmp->path(), path); !st) return st;
  (void)platform::syncDir(dir);
  return {};
}

}  // namespace ovk::game
