// Windows path syntax: the rules of winpath.h, with "\" as the separator.
#include "platform/paths.h"

#include "platform/winpath.h"

namespace ovk::platform {

bool isLocalAbsolute(std::string_view path) { return win::isLocalAbsolute(path); }

std::string cleanPath(std::string_view path) { return win::cleanPath(path); }

std::string parentPath(std::string_view path) { return win::parentPath(path); }

std::string baseName(std::string_view path) {
  std::string c = cleanPath(path);
  auto pos = c.rfind('\\');
  // A volume ("C:", or C:\ whose last element is empty) has no name, as
  // "/" has none on POSIX.
  if (pos == std::string::npos) return c.size() == 2 && c[1] == ':' ? std::string() : c;
  return c.substr(pos + 1);
}

}  // namespace ovk::platform
