#include "pathguard/cache_paths.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "pathguard/safe_path.h"
#include "platform/paths.h"
#include "platform/winpath.h"

namespace ovk::pathguard {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

bool unsafeComponent(std::string_view c) {
  if (c == "." || c == "..") return true;
  if (c.back() == '.' || c.back() == ' ') return true;
  if (c.find_first_of("<>\"|?*") != std::string_view::npos) return true;
  return platform::win::isReservedDeviceName(c);
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t j = i;
    while (j < name.size() && !isSep(name[j])) ++j;
    if (j > i) out.push_back(name.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

Status cacheSafePath(std::string_view path) {
  // Two leading separators of either kind name a share or a device on Windows;
  // refused everywhere so one rule holds wherever the launcher runs.
  const bool doubleLead = path.size() >= 2 && isSep(path[0]) && isSep(path[1]);
  if (doubleLead || !platform::isLocalAbsolute(path)) return Error(kMsgCacheNotLocal);
  auto link = linkOnPath(path);
  if (!link) return link.error();
  if (*link) return Error(std::string((*link)->reparse ? kMsgCacheReparse : kMsgCacheSymlink) + (*link)->entry);
  return {};
}

Status cacheCheckName(std::string_view name) {
  if (name.empty() || isSep(name[0]) || name.find(':') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Error(kMsgNameInvalid);
  }
  for (auto c : components(name)) {
    if (unsafeComponent(c)) return Error(kMsgNameUnsafe);
  }
  return {};
}

Result<std::string> cacheWithin(std::string_view base, std::string_view name) {
  auto joined = cacheJoinName(base, name);
  if (!joined) return joined;
  if (auto st = cacheSafePath(*joined); !st) return st.error();
  return joined;
}

Result<std::string> cacheJoinName(std::string_view base, std::string_view name) {
  if (auto st = cacheCheckName(name); !st) return st.error();
  // A relative base would depend on the working folder of the moment; every
  // caller has an absolute one, so anything else is refused as cacheSafePath
  // would refuse the joined result.
  if (!platform::isLocalAbsolute(base)) return Error(kMsgCacheNotLocal);
  std::string cleanBase = platform::cleanPath(base);
  std::string rel;
  for (auto c : components(name)) {
    if (!rel.empty()) rel += platform::kSeparator;
    rel.append(c);
  }
  std::string joined = platform::joinPath(cleanBase, rel);
  // The name checks above already refuse "..", so this only fires if the
  // cleaning rules ever disagree with them; it stays as the last word.
  std::string prefix = cleanBase;
  if (prefix.empty() || prefix.back() != platform::kSeparator) prefix += platform::kSeparator;
  if (joined == cleanBase || !joined.starts_with(prefix)) return Error(kMsgNameEscapes);
  return joined;
}

}  // namespace ovk::pathguard
