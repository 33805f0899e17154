/*
 * Applies the POSIX path rules to text alone; parentPath and baseName clean their input first, so
 * finding the last slash is enough.
 */
#include "platform/paths.h"

#include <vector>

#include "platform/path_elements.h"

namespace ovk::platform {

bool isLocalAbsolute(std::string_view path) {
  // "/" and "/a" pass; "", "a" and "//a" do not.
  return !path.empty() && path[0] == '/' && !(path.size() > 1 && path[1] == '/');
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const auto parts = cleanElements(path, rooted, [](char c) { return c == '/'; });
  std::string out = rooted ? "/" : "";
  appendElements(out, parts, '/');
  // Nothing left of a relative path, as with "a/..", means the current folder.
  return out.empty() ? "." : out;
}

std::string parentPath(std::string_view path) {
  std::string c = cleanPath(path);
  auto pos = c.rfind('/');
  if (pos == std::string::npos) return ".";
  // For "/a" the slash is at 0, and the substr below would give "" instead of the root.
  if (pos == 0) return "/";
  return c.substr(0, pos);
}

std::string baseName(std::string_view path) {
  std::string c = cleanPath(path);
  if (c == "/") return "";
  auto pos = c.rfind('/');
  return pos == std::string::npos ? c : c.substr(pos + 1);
}

}  // namespace ovk::platform
