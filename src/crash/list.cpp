/*
 * Turns a folder of dumps into rows for the page. crashList takes the directory listing, builds a
 * checked path for each accepted name with crashFile, stats it, and asks crashSignature for the
 * text. crashSignature opens the dump and hands its bytes to crashSignatureRead. Nothing listed is
 * kept between calls.
 */
#include <re2/re2.h>

#include <algorithm>

#include "crash/crash.h"
#include "crash/minidump.h"
#include "pathguard/cache_paths.h"
#include "platform/fs.h"

namespace ovk::crash {

namespace {

bool isDumpName(std::string_view name) {
  static const RE2 pattern(R"(^[A-Za-z0-9_-]+\.dmp$)");
  return RE2::FullMatch(name, pattern);
}

}  // namespace

nlohmann::json crashItemJSON(const crashItem& item) {
  return {{"name", item.Name}, {"signature", item.Signature}, {"time", item.Time}, {"size", item.Size}};
}

Result<std::string> crashFile(std::string_view appDir, std::string_view name) {
  // The name is matched before it is joined to the folder: the pattern admits no separator and no
  // second dot, so "../a.dmp" is refused here.
  if (!isDumpName(name)) return Error(kMsgCrashName);
  return pathguard::cacheWithin(appDir, "crashes/" + std::string(name));
}

Result<std::string> crashSignature(std::string_view path) {
  if (auto st = pathguard::cacheSafePath(path); !st) return st.error();
  auto file = platform::openFile(path, platform::OpenMode::Read);
  if (!file) return file.error();
  auto size = file->size();
  if (!size) return size.error();
  crashFileSource src(*file, *size);
  return crashSignatureRead(src);
}

Result<std::vector<crashItem>> crashList(std::string_view appDir) {
  auto dir = pathguard::cacheWithin(appDir, "crashes");
  if (!dir) return dir.error();
  auto entries = platform::listDir(*dir);
  if (!entries) {
    // A missing folder gives an empty list, not an error.
    if (entries.error().notFound()) return std::vector<crashItem>{};
    return entries.error();
  }
  std::vector<crashItem> items;
  for (const auto& e : *entries) {
    if (e.status.isDir || !isDumpName(e.name)) continue;
    auto path = crashFile(appDir, e.name);
    if (!path) return path.error();
    auto st = platform::statEntry(*path);
    if (!st && st.error().notFound()) continue;  // deleted since the listing
    if (!st) return st.error();
    if (!st->isRegular) continue;
    // A dump whose signature fails keeps its row with a fixed text, whereas a stat failure other
    // than not-found ends the whole listing.
    auto sig = crashSignature(*path);
    items.push_back(crashItem{e.name, sig ? *sig : std::string(kMsgCrashUnreadable), st->mtimeMs,
                              static_cast<std::int64_t>(st->size)});
  }
  std::stable_sort(items.begin(), items.end(), [](const crashItem& a, const crashItem& b) { return a.Time > b.Time; });
  return items;
}

}  // namespace ovk::crash
