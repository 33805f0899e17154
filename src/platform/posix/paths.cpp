#include "platform/paths.h"

#include <vector>

namespace ovk::platform {

bool isLocalAbsolute(std::string_view path) {
  return !path.empty() && path[0] == '/' && !(path.size() > 1 && path[1] == '/');
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    std::string_view el = path.substr(i, j - i);
    i = j;
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s += '/';
  s.append(b);
  return cleanPath(s);
}

std::string parentPath(std::string_view path) {
  std::string c = cleanPath(path);
  auto pos = c.rfind('/');
  if (pos == std::string::npos) return ".";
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
