#include "platform/dir_handle.h"

#include <cstdint>

#include "platform/paths.h"
#include "platform/windows/files.h"

namespace ovk::platform {

void DirHandleTraits::close(Handle h) { ::CloseHandle(reinterpret_cast<HANDLE>(h)); }

// Windows has no calls relative to an open folder; instead the folder is held
// open without delete sharing, so that while the handle lives nobody can
// rename it or remove it and put a junction in its place. Names joined to
// its path then reach this very folder.
Result<DirHandle> DirHandle::open(std::string_view path) {
  std::string p = cleanPath(path);
  win::UniqueHandle h(::CreateFileW(win::widePath(p).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return win::lastError("open", path);
  auto st = win::openedEntryStatus(h.get(), path);
  if (!st) return st.error();
  if (st->isReparsePoint) {
    return Error("open " + std::string(path) + ": is a symbolic link, junction or other reparse point");
  }
  if (!st->isDir) return Error("open " + std::string(path) + ": not a folder");
  return DirHandle(reinterpret_cast<std::intptr_t>(h.release()), std::move(p));
}

Result<File> DirHandle::createUniqueFile(std::string_view prefix, std::string_view suffix, std::uint32_t mode) {
  return platform::createUniqueFile(path_, prefix, suffix, mode);
}

Status DirHandle::renameReplace(std::string_view from, std::string_view to) {
  return platform::renameReplace(joinPath(path_, from), joinPath(path_, to));
}

Status DirHandle::removeFile(std::string_view name) { return platform::removeFile(joinPath(path_, name)); }

// Renames are written through when they happen (renameReplace).
Status DirHandle::sync() { return {}; }

}  // namespace ovk::platform
