// Which reparse points the guards take for what they are, as plain logic on
// every platform: Wine shows no WOF or deduplicated file (it has neither).
#include "platform/reparse_tag.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace w = ovk::platform::win;

TEST(ReparseTag, OnlyLinksAndUnknownTagsRedirect) {
  struct Case {
    std::uint32_t tag;
    w::ReparseKind kind;
    const char* what;
  } cases[] = {
      {0x80000017, w::ReparseKind::Storage, "WOF (compact /exe)"},
      {0x80000013, w::ReparseKind::Storage, "deduplication"},
      {0xA000000C, w::ReparseKind::Symlink, "symbolic link"},
      {0xA0000003, w::ReparseKind::Redirect, "junction or mount point"},
      {0xA000001D, w::ReparseKind::Redirect, "WSL symbolic link"},
      {0xA0000027, w::ReparseKind::Redirect, "WCI link"},
      {0x9000001A, w::ReparseKind::Redirect, "cloud files placeholder"},
      {0x8000001B, w::ReparseKind::Redirect, "app execution alias"},
      {0x80000023, w::ReparseKind::Redirect, "AF_UNIX socket"},
      {0xC0000004, w::ReparseKind::Redirect, "HSM"},
      {0x80000014, w::ReparseKind::Redirect, "NFS"},
      {0xA0000017, w::ReparseKind::Redirect, "WOF's number with the name-surrogate bit"},
      {0x00000017, w::ReparseKind::Redirect, "WOF's number without Microsoft's bit"},
      {0, w::ReparseKind::Redirect, "a tag that could not be read"},
  };
  for (const auto& c : cases) EXPECT_EQ(w::reparseKind(c.tag), c.kind) << c.what;
}
