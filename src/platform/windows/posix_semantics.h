// Rename and delete with POSIX semantics (Windows 10 1607 on, NTFS): the
// name goes or moves at once even while another program holds the file
// open with delete sharing (a virus scanner, the indexer), as on POSIX,
// instead of the entry lingering until its last handle closes. Where the
// system or the file system has no such call (older Windows, FAT, Wine), the
// answer says so and the caller uses the classic call.
#pragma once
#include <string>

#include "platform/windows/win32.h"

namespace ovk::platform::win {

// Answered when the call with POSIX semantics is not offered here.
inline constexpr DWORD kNoPosixSemantics = 0xFFFFFFFF;

// Renames the entry at `from` (itself, never what a link leads to) to `to`,
// replacing an existing file there. ERROR_SUCCESS, the failure, or
// kNoPosixSemantics.
DWORD renamePosix(const std::wstring& from, const std::wstring& to);

// Removes the entry open as h (with DELETE access), a read-only one too.
// ERROR_SUCCESS, the failure, or kNoPosixSemantics.
DWORD deletePosix(HANDLE h);

}  // namespace ovk::platform::win
