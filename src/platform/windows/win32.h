// What the Windows files of the platform layer share: text between UTF-8 (the
// core's) and UTF-16 (the system's), paths in the form the wide calls take,
// owned handles, and the system's reason for a failed call.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/owned.h"

namespace ovk::platform::win {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 (and lone surrogates the
// other way) become U+FFFD: nothing the core holds came from anywhere but
// UTF-16, so only a broken string meets that rule.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// Text a console program wrote in the OEM code page (tasklist, PowerShell
// without a console), as UTF-8.
std::string oemToUtf8(std::string_view oem);

// The path for the wide file calls: cleaned in Windows terms, and, when it is
// as long as the classic limit allows, made absolute and given the "\\?\"
// prefix so that the system takes it as it stands, however long.
std::wstring widePath(std::string_view path);

// The system's reason for error number err (GetLastError, WSAGetLastError),
// in one line without the trailing full stop and line break.
std::string systemMessage(unsigned long err);

// Whether the call that just failed with err met an entry whose deletion is
// pending: it is removed once its last handle closes and can no longer be
// opened, so it counts as gone. Windows answers such an open with "access
// denied", told from a real refusal only by the call's NTSTATUS; ask before
// any other call.
bool deletePending(unsigned long err);

// "op path: reason"; a missing file or folder on the way is ErrorKind::NotFound.
Error sysError(std::string_view op, std::string_view path, unsigned long err);
inline Error lastError(std::string_view op, std::string_view path) { return sysError(op, path, ::GetLastError()); }

// Owns one kernel handle and closes it when dropped; INVALID_HANDLE_VALUE,
// which some calls answer for none, is none as well.
struct HandleTraits {
  using Handle = HANDLE;
  static constexpr Handle kEmpty = nullptr;
  static Handle adopt(Handle h) { return h == INVALID_HANDLE_VALUE ? kEmpty : h; }
  static void close(Handle h) { ::CloseHandle(h); }
};
using UniqueHandle = Owned<HandleTraits>;

// An attribute list naming the only handles a child inherits, so that a
// program started at the same moment on another thread never holds our
// pipe open (its end would then never come).
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    if (handles_.empty()) return;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialised_ = true;
    if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      list_ = list;
    }
  }
  ~InheritList() {
    if (initialised_) ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  // Null when the system takes no such list: the handles are then inherited
  // the classic way, with every other inheritable handle.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  bool initialised_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Handles of the platform's File and DirHandle are kept as C runtime
// descriptors (the int of their common interface); these two cross over.
// adoptHandle takes ownership (closing h when it fails, -1 then).
int adoptHandle(HANDLE h);
HANDLE handleOf(int fd);

}  // namespace ovk::platform::win
