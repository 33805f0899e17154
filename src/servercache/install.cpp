#include "servercache/install.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include "common/utc.h"
#include "pathguard/cache_paths.h"
#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/stage.h"
#include "platform/text.h"
#include "servercache/tree.h"
#include "servercache/verify.h"

namespace ovk::servercache {

namespace {

constexpr std::uint32_t kDirMode = 0700;
constexpr std::uint32_t kFileMode = 0600;

// The rules entry names are judged by: the key under which two entries land
// on the same file below base, and the path they land on. Links are judged
// where trees are read (the target's whole walk) and written (each folder of
// the stage), not for every name.
archive::NameRule keyBelow(const std::string& base) {
  return [&base](std::string_view name) -> Result<std::string> {
    auto dest = pathguard::cacheJoinName(base, name);
    if (!dest) return dest.error();
    return cacheFoldCase(*dest);
  };
}

archive::NameRule pathBelow(const std::string& base) {
  return [&base](std::string_view name) { return pathguard::cacheJoinName(base, name); };
}

Status safeFolder(const std::string& folder) { return pathguard::cacheSafePath(folder); }

Status canceled(const CancelToken& cancel) {
  if (cancel.canceled()) return Error(archive::kMsgUnpackCanceled, ErrorKind::Canceled);
  return {};
}

// Copies the old tree into the stage, so that files the package does not
// bring survive the swap.
Status copyOldTree(const std::string& target, const std::string& stage, const CancelToken& cancel) {
  auto st = platform::lstatEntry(target);
  if (!st) return st.error();
  if (!st->exists) return {};
  return cacheWalk(target, [&](const TreeItem& item) -> Status {
    if (auto s = canceled(cancel); !s) return s;
    if (auto s = pathguard::cacheSafePath(item.path); !s) return s;
    auto dest = pathguard::cacheWithin(stage, item.rel);
    if (!dest) return dest.error();
    if (item.isDir) return platform::makeDirs(*dest, kDirMode);
    return cacheCopyFile(item.path, *dest);
  });
}

std::string withValues(std::string_view format, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'v' || format[i + 1] == 's') &&
        next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::string cacheBackupPath(std::string_view target, std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  const auto u = utcFields(sys_seconds{seconds(secs)});
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02u%02uT%02d%02d%02d.%09ld", u.year, u.month, u.day, u.hour, u.minute, u.second,
                frac);
  return std::string(target) + std::string(kBackupInfix) + buf;
}

std::string cacheFoldCase(std::string_view path) { return platform::lowerCaseUTF8(path); }

Status cacheCopyFile(std::string_view src, std::string_view dst) {
  if (auto s = pathguard::cacheSafePath(src); !s) return s;
  if (auto s = pathguard::cacheSafePath(dst); !s) return s;
  if (auto s = platform::makeDirs(platform::parentPath(dst), kDirMode); !s) return s;
  auto in = platform::openReadNoFollow(src);
  if (!in) return in.error();
  // What was opened is the file the guard saw only if it is still a plain
  // file; a pipe or device put there since would never end the copy.
  auto info = in->stat();
  if (!info) return info.error();
  if (!info->isRegular) return Error(kMsgUnsupportedFileType);
  auto out = platform::createTruncated(dst, kFileMode);
  if (!out) return out.error();
  Status copied = platform::copyFileData(*in, *out);
  auto closed = out->close();
  (void)in->close();
  if (!copied) return copied;
  return closed;
}

Status cacheValidatePackage(std::string_view packagePath, std::string_view target) {
  const std::string base(target);
  if (auto s = pathguard::cacheSafePath(base); !s) return s;
  auto package = archive::ZipPackage::open(packagePath);
  if (!package) return package.error();
  auto plan = package->validate(keyBelow(base));
  if (!plan) return plan.error();
  return {};
}

Status cacheInstall(std::string_view appDir, std::string_view packagePath, const cacheManifest& m,
                    const ClosedCheck& closedCheck, const WallClock& clock, const CancelToken& cancel) {
  if (auto s = cacheVerify(packagePath, m); !s) return s;
  auto targetR = pathguard::cacheWithin(appDir, kServerCacheRel);
  if (!targetR) return targetR.error();
  const std::string target = std::move(*targetR);
  if (auto size = cacheTreeSize(target); !size) return size.error();

  auto package = archive::ZipPackage::open(packagePath);
  if (!package) return package.error();
  auto plan = package->validate(keyBelow(target));
  if (!plan) return plan.error();

  const std::string data = platform::parentPath(target);
  if (auto s = platform::makeDirs(data, kDirMode); !s) return s;
  // A stage outlives its installation only when its process was killed;
  // what it holds then is a partial tree nothing refers to. Stages still in
  // use by another launcher, and one that holds the only copy of a tree a
  // failed swap could not put back, stay.
  platform::removeAbandonedStages(data, kStagePrefix);
  auto stage = platform::StageDir::create(data, kStagePrefix);
  if (!stage) return stage.error();

  if (auto s = copyOldTree(target, stage->path(), cancel); !s) return s;
  if (auto s = package->extract(*plan, pathBelow(stage->path()), safeFolder, cancel); !s) return s;

  // FiveM may have been started while we extracted; it must not find its
  // folder swapped under it.
  if (auto s = closedCheck(); !s) return s;
  if (auto s = canceled(cancel); !s) return s;
  if (auto s = pathguard::cacheSafePath(target); !s) return s;
  auto swapped = platform::swapStageIn(*stage, target, cacheBackupPath(target, clock()));
  if (swapped.oldTreeAt) {
    return Error(withValues(kMsgSwapAndRestore,
                            {swapped.status.error().message, swapped.restoreError->message, *swapped.oldTreeAt}));
  }
  return swapped.status;
}

}  // namespace ovk::servercache
