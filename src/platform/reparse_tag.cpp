#include "platform/reparse_tag.h"

namespace ovk::platform::win {

ReparseKind reparseKind(std::uint32_t tag) {
  switch (tag) {
    case kTagWof:
    case kTagDedup:
      return ReparseKind::Storage;
    case kTagSymlink:
      return ReparseKind::Symlink;
    default:
      // Name surrogates (bit 29: links, junctions, mount points, WSL's
      // links) lead elsewhere; the rest we do not know to be plain storage.
      return ReparseKind::Redirect;
  }
}

}  // namespace ovk::platform::win
