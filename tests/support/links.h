// Links made the way the running system makes them, for tests that want one
// body on both systems: a symbolic link on Linux; on Windows a symbolic link
// where the system makes one, else (Wine) a Unix link in the prefix, which
// Wine shows as a reparse point that is no symbolic link (win_support.h).
#pragma once
#include <string>
#include <string_view>

#include "temp_dir.h"

#ifdef _WIN32
#include "win_support.h"
#else
#include <unistd.h>

#include "platform/fs.h"
#endif

namespace ovk::test {

#ifndef _WIN32
enum class LinkKind { None, Symlink, UnixLink };

inline LinkKind makeFolderLink(const std::string& link, const std::string& target) {
  return ::symlink(target.c_str(), link.c_str()) == 0 ? LinkKind::Symlink : LinkKind::None;
}

inline bool makeFileLink(const std::string& link, const std::string& target) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}
#endif

// Removes a link made by makeFolderLink, never what it points to.
inline bool removeFolderLink(const std::string& link, LinkKind kind) {
#ifdef _WIN32
  if (kind == LinkKind::UnixLink) {
    removeUnixLink(link);
    return !exists(link);
  }
  return ::RemoveDirectoryW(platform::win::toWide(link).c_str()) != 0;
#else
  (void)kind;
  return platform::removeFile(link).ok();
#endif
}

// A link standing where a file should be, leading to targetFile: a link to
// the file where the system makes one a program can see, else (Wine) a link
// to the folder holding it. Removed with removeLinkInPlaceOfFile.
inline LinkKind makeLinkInPlaceOfFile(const std::string& link, const std::string& targetFile) {
  if (makeFileLink(link, targetFile)) return LinkKind::Symlink;
  return makeFolderLink(link, platform::parentPath(targetFile));
}

// The kind makeLinkInPlaceOfFile makes on this system.
inline LinkKind linkInPlaceOfFileKind() {
#ifdef _WIN32
  return wineVersion() ? LinkKind::UnixLink : LinkKind::Symlink;
#else
  return LinkKind::Symlink;
#endif
}

inline bool removeLinkInPlaceOfFile(const std::string& link, LinkKind kind) {
  if (kind == LinkKind::UnixLink) return removeFolderLink(link, kind);
  return platform::removeFile(link).ok();
}

// A second name for the file: a hard link on either system.
inline bool makeHardLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
  return ::CreateHardLinkW(platform::win::toWide(link).c_str(), platform::win::toWide(target).c_str(), nullptr) != 0;
#else
  return ::link(target.c_str(), link.c_str()) == 0;
#endif
}

// What a guard says of a link of that kind: its text for a symbolic link,
// else its text for another reparse point.
inline std::string linkMessage(LinkKind kind, std::string_view symlink, std::string_view reparse) {
  return std::string(kind == LinkKind::Symlink ? symlink : reparse);
}

}  // namespace ovk::test
