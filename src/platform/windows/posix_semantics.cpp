#include "platform/windows/posix_semantics.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/windows/files.h"

namespace ovk::platform::win {

namespace {

// The two information classes of Windows 10 1607 on (the headers name them
// only for newer targets than ours, which still runs where they are absent).
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// What a system without the call, or a file system without the semantics,
// answers.
bool notOffered(DWORD err) {
  return err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION ||
         err == ERROR_CALL_NOT_IMPLEMENTED || err == ERROR_NOT_SAME_DEVICE;
}

DWORD answer(BOOL ok) {
  if (ok) return ERROR_SUCCESS;
  const DWORD err = ::GetLastError();
  return notOffered(err) ? kNoPosixSemantics : err;
}

}  // namespace

DWORD renamePosix(const std::wstring& from, const std::wstring& to) {
  // Written through, as MoveFileExW's MOVEFILE_WRITE_THROUGH: the rename is
  // on the disk when the call returns.
  UniqueHandle h(::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH,
                               nullptr));
  if (!h) return ::GetLastError();
  // The record ends in the new name; the system turns a Win32 path into its
  // own form when no root folder is given.
  const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (to.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint64_t> buf((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, to.c_str(), (to.size() + 1) * sizeof(wchar_t));
  return answer(::SetFileInformationByHandle(h.get(), kFileRenameInfoEx, info, static_cast<DWORD>(size)));
}

DWORD deletePosix(HANDLE h) {
  FILE_DISPOSITION_INFO_EX del{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                               FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  return answer(::SetFileInformationByHandle(h, kFileDispositionInfoEx, &del, sizeof del));
}

}  // namespace ovk::platform::win
