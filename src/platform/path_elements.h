// The lexical path cleaning both path syntaxes share: elements split at any
// separator, "." dropped, ".." taking away the element before it. A rooted
// path drops a ".." at its root; a relative one keeps it, since what it leaves
// is not known here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform {

template <typename IsSeparator>
std::vector<std::string_view> cleanElements(std::string_view path, bool rooted, IsSeparator isSeparator) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !isSeparator(path[j])) ++j;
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
  return parts;
}

inline void appendElements(std::string& out, const std::vector<std::string_view>& parts, char separator) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += separator;
    out.append(parts[k]);
  }
}

}  // namespace ovk::platform
