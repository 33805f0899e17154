// Opening files on Windows the one careful way, shared by fs.cpp, dirswap.cpp
// and dir_handle.cpp.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"
#include "platform/windows/win32.h"

namespace ovk::platform::win {

// Every other opener may read, write, rename and delete what we hold open, as
// on POSIX: a replace of a file a reader still holds must not fail.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

enum class Final {
  Follow,  // a final link or junction leads to its target
  Refuse,  // a final reparse point of any kind is an error, never gone through
};

// CreateFileW with the given access and disposition. Folders open too (for
// reading). With Final::Refuse the entry itself is opened and refused when
// it is a reparse point, so nothing is read, created or written through one.
// createMode: a created file without the owner's write bit is read-only.
Result<File> openHandle(std::string_view path, DWORD access, DWORD disposition, Final final,
                        std::uint32_t createMode = 0644);

// Status of an open handle (what was opened, not what the path names now).
Result<EntryStatus> handleStatus(HANDLE h, std::string_view path);

// The same for an entry opened without following a final link, where the
// path is asked too: Wine opens a Unix link to a folder as the folder and
// shows the reparse point only in the attributes by path. Either answer of
// "reparse point" counts.
Result<EntryStatus> openedEntryStatus(HANDLE h, std::string_view path);

}  // namespace ovk::platform::win
