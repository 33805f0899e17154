// What a Windows reparse point's tag makes of the entry that carries it, as
// plain logic so that the rule is tested on every platform (the Windows layer
// reads the tag from FindFirstFileExW's dwReserved0 or FILE_ATTRIBUTE_TAG_INFO).
//
// The guards refuse redirection, not storage: a file compressed by
// `compact /exe` (WOF) or deduplicated is the file it always was, read
// through its filter; a symbolic link, a junction, a mount point, or a tag we
// know nothing of may lead elsewhere and is refused.
#pragma once
#include <cstdint>

namespace ovk::platform::win {

// The tags this rule names (winnt.h's IO_REPARSE_TAG_* values).
inline constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // junctions and mount points
inline constexpr std::uint32_t kTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kTagDedup = 0x80000013;
inline constexpr std::uint32_t kTagWof = 0x80000017;

enum class ReparseKind {
  Storage,   // kept by a filter its own way; the file or folder it is
  Symlink,   // a symbolic link
  Redirect,  // a junction, a mount point, or any tag not known to be storage
};

// 0 (a tag that could not be read) counts as Redirect: never let through.
ReparseKind reparseKind(std::uint32_t tag);

}  // namespace ovk::platform::win
