#include "pathguard/safe_path.h"

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::pathguard {

namespace {

// The entries the system passes through when it resolves the path as
// written, from the root down: every prefix that ends in a name. A ".." is
// resolved from where the prefix before it really leads, so a link before it
// must be seen; the lexically cleaned path would skip that link.
std::vector<std::string> resolvedEntries(std::string_view path) {
  // The root as the platform spells it ("/", "C:\\"), where parentPath stops.
  std::string root = platform::cleanPath(path);
  for (std::string up = platform::parentPath(root); up != root; up = platform::parentPath(root)) root = std::move(up);
  std::vector<std::string> out{root};
  // Windows reads "/" as a separator too: "C:/x" has the root "C:\\" and
  // every name after it is an entry of its own, named in the system's form.
  const bool rooted = platform::cleanPath(path.substr(0, root.size())) == root;
  std::string prefix = rooted ? root : std::string();
  if (!prefix.empty() && prefix.back() == platform::kSeparator) prefix.pop_back();
  std::size_t i = rooted ? root.size() : 0;
  while (i < path.size()) {
    while (i < path.size() && platform::isPathSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !platform::isPathSeparator(path[j])) ++j;
    std::string_view el = path.substr(i, j - i);
    i = j;
    if (el.empty() || el == ".") continue;
    prefix += platform::kSeparator;
    prefix.append(el);
    if (el != "..") out.push_back(prefix);
  }
  return out;
}

}  // namespace

Result<std::optional<LinkOnPath>> linkOnPath(std::string_view path) {
  // Tested from the entry itself upward: the nearest offender decides.
  auto entries = resolvedEntries(path);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto st = platform::lstatEntry(*it);
    if (!st) return st.error();
    if (st->exists && (st->isSymlink || st->isReparsePoint)) {
      return std::optional<LinkOnPath>(LinkOnPath{*it, !st->isSymlink});
    }
  }
  return std::optional<LinkOnPath>();
}

Status gameSafePath(std::string_view path) {
  if (!platform::isLocalAbsolute(path)) return Error(kMsgNotLocalAbsolute);
  auto link = linkOnPath(path);
  if (!link) return link.error();
  if (*link) return Error((*link)->reparse ? kMsgReparse : kMsgSymlink);
  return {};
}

bool gameRegularFile(std::string_view path) {
  auto st = platform::statEntry(path);
  return st && st->isRegular && !st->isReparsePoint;
}

}  // namespace ovk::pathguard
