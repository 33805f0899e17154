// Path joining, the same on every platform once the separator and the
// cleaning rules are the running platform's.
#include "platform/paths.h"

namespace ovk::platform {

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s += kSeparator;
  s.append(b);
  return cleanPath(s);
}

}  // namespace ovk::platform
