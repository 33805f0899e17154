#include "servercache/install.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <ctime>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "pathguard/cache_paths.h"
#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/download.h"
#include "servercache/tree.h"

namespace ovk::servercache {

namespace {

constexpr std::uint32_t kDirMode = 0700;
constexpr std::uint32_t kFileMode = 0600;
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
// Below this many entries per worker a thread costs more than it saves.
constexpr std::size_t kMinEntriesPerWorker = 64;
constexpr std::size_t kMaxEntryWorkers = 8;
// Large enough that handing out entries costs nothing next to the files,
// small enough that the workers finish together.
constexpr std::size_t kEntriesPerClaim = 16;

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// Removes the stage folder with everything in it on every way out, unless
// it ends up holding the only copy of the old tree.
class StageGuard {
 public:
  explicit StageGuard(std::string path) : path_(std::move(path)) {}
  ~StageGuard() {
    if (!keep_) (void)platform::removeAll(path_);
  }
  StageGuard(const StageGuard&) = delete;
  StageGuard& operator=(const StageGuard&) = delete;
  const std::string& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

Result<ZipPtr> openArchive(std::string_view path) {
  int code = 0;
  zip_t* z = zip_open(std::string(path).c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Error(msg);
  }
  return ZipPtr(z);
}

enum class EntryKind { Dir, File, Forbidden };

// Creator systems whose external attributes carry a Unix mode in the upper
// half, and those that carry MS-DOS attributes.
bool unixCreator(std::uint8_t opsys) { return opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X; }
bool dosCreator(std::uint8_t opsys) {
  return opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT;
}

EntryKind entryKind(std::string_view name, std::uint8_t opsys, std::uint32_t attrs) {
  const bool slash = !name.empty() && name.back() == '/';
  if (unixCreator(opsys)) {
    switch ((attrs >> 16) & 0170000) {
      case 0040000:
        return EntryKind::Dir;
      case 0100000:
        return slash ? EntryKind::Dir : EntryKind::File;
      // Links, pipes, sockets and devices.
      case 0120000:
      case 0010000:
      case 0140000:
      case 0060000:
      case 0020000:
        return EntryKind::Forbidden;
      // An empty mode (many writers leave it so) or a type no Unix here
      // knows: an ordinary entry, as the name says.
      default:
        return slash ? EntryKind::Dir : EntryKind::File;
    }
  }
  if (dosCreator(opsys) && (attrs & 0x10) != 0) return EntryKind::Dir;
  return slash ? EntryKind::Dir : EntryKind::File;
}

struct EntryPlan {
  bool isDir = false;
  std::uint64_t size = 0;
};

std::string zipText(zip_t* z) { return zip_strerror(z); }

// Runs one pass over the entries [0, count) on one worker per core, each
// reading the package through an archive handle of its own (z, the handle
// already open, serves the calling thread). Entries are handed out in runs of
// consecutive indexes, so a worker mostly fills one folder at a time.
// makeVisitor() gives each worker its visitor, a callable (zip_t*, index) ->
// Status with the worker's own scratch state. The failure returned is the
// one at the lowest index, the one a single worker going in archive order
// would have met first: indexes before a failure are still all visited.
template <typename MakeVisitor>
Status forEachEntry(zip_t* z, std::string_view packagePath, std::size_t count, MakeVisitor makeVisitor) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failedAt{SIZE_MAX};
  std::mutex mu;
  std::optional<Error> failure;
  auto work = [&](zip_t* handle) {
    auto visit = makeVisitor();
    for (;;) {
      const std::size_t start = next.fetch_add(kEntriesPerClaim);
      if (start >= count) return;
      const std::size_t end = std::min(count, start + kEntriesPerClaim);
      for (std::size_t i = start; i < end; ++i) {
        if (i > failedAt.load(std::memory_order_relaxed)) return;
        if (Status st = visit(handle, i); !st) {
          std::lock_guard lock(mu);
          if (i < failedAt.load()) {
            failedAt.store(i);
            failure = st.error();
          }
          return;
        }
      }
    }
  };

  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::clamp<std::size_t>(count / kMinEntriesPerWorker, 1, std::min(cores, kMaxEntryWorkers));
  std::vector<ZipPtr> handles;
  for (std::size_t w = 1; w < workers; ++w) {
    auto h = openArchive(packagePath);
    if (!h) return h.error();
    handles.push_back(std::move(*h));
  }
  std::vector<std::thread> threads;
  for (auto& h : handles) {
    try {
      threads.emplace_back(work, h.get());
    } catch (const std::system_error&) {
      break;  // no thread to be had: the workers already running share the rest
    }
  }
  work(z);
  for (auto& t : threads) t.join();
  if (failure) return *failure;
  return {};
}

// What the validation pass learns of one entry on its own, before the checks
// that depend on the entries before it.
struct EntryHeader {
  std::optional<Error> failure;  // unreadable header or a name the guard refuses
  std::string key;               // the destination, folded for the duplicate test
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;
  std::uint64_t compSize = 0;
};

Status readHeader(zip_t* z, std::size_t i, const std::string& target, EntryHeader& out) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, i, 0, &st) != 0) return Error(zipText(z));
  if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
    return Error(zipText(z));
  std::string_view name = st.name;
  auto dest = pathguard::cacheWithin(target, name);
  if (!dest) return dest.error();
  out.key = cacheFoldCase(*dest);
  std::uint8_t opsys = 0;
  std::uint32_t attrs = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attrs) != 0) return Error(zipText(z));
  out.kind = entryKind(name, opsys, attrs);
  out.size = st.size;
  out.compSize = st.comp_size;
  return {};
}

// The header-only pass: every entry is judged before a single byte is
// written. The headers are read and the names guarded on every core; the
// checks that depend on the entries before (duplicates, the running total)
// then run in archive order.
Result<std::vector<EntryPlan>> validateEntries(zip_t* z, std::string_view packagePath, const std::string& target) {
  zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) return Error(zipText(z));
  if (static_cast<std::uint64_t>(count) > kMaxPackageEntries) return Error(kMsgTooManyEntries);
  const auto n = static_cast<std::size_t>(count);

  std::vector<EntryHeader> headers(n);
  // A failing entry stops the reading beyond it; the ordered checks below
  // stop at it (or before) anyway.
  std::atomic<bool> entryFailed{false};
  auto read = forEachEntry(z, packagePath, n, [&] {
    return [&](zip_t* handle, std::size_t i) -> Status {
      Status st = readHeader(handle, i, target, headers[i]);
      if (!st) {
        headers[i].failure = st.error();
        entryFailed = true;
      }
      return st;
    };
  });
  // Not an entry's failure: a worker's archive handle could not be opened.
  if (!read && !entryFailed) return read.error();

  std::vector<EntryPlan> plan;
  plan.reserve(n);
  std::unordered_set<std::string> seen;
  seen.reserve(n);
  std::uint64_t total = 0;
  for (auto& h : headers) {
    if (h.failure) return *h.failure;
    if (!seen.insert(std::move(h.key)).second) return Error(kMsgDuplicatePath);
    if (h.kind == EntryKind::Forbidden) return Error(kMsgForbiddenType);
    if (h.size > kMaxExtractedBytes || total + h.size > kMaxExtractedBytes)
      return Error(kMsgTooLargeExtracted);
    if (h.size > kRatioCheckAbove && (h.compSize == 0 || h.size / h.compSize > kMaxCompressionRatio))
      return Error(kMsgBadRatio);
    total += h.size;
    plan.push_back({h.kind == EntryKind::Dir, h.size});
  }
  return plan;
}

// Copies the old tree into the stage, so that files the package does not
// bring survive the swap.
Status copyOldTree(const std::string& target, const std::string& stage) {
  auto st = platform::lstatEntry(target);
  if (!st) return st.error();
  if (!st->exists) return {};
  return cacheWalk(target, [&](const TreeItem& item) -> Status {
    if (auto s = pathguard::cacheSafePath(item.path); !s) return s;
    auto dest = pathguard::cacheWithin(stage, item.rel);
    if (!dest) return dest.error();
    if (item.isDir) return platform::makeDirs(*dest, kDirMode);
    return cacheCopyFile(item.path, *dest);
  });
}

Status extractEntry(zip_t* z, zip_uint64_t index, const EntryPlan& entry, const std::string& dest,
                    std::vector<char>& buf) {
  ZipFilePtr zf(zip_fopen_index(z, index, 0));
  if (!zf) return Error(zipText(z));
  auto out = platform::createTruncated(dest, kFileMode);
  if (!out) return out.error();

  // One byte beyond the declared size is asked for, so that a stream longer
  // than its header is caught; reading to the end makes the reader test the
  // CRC-32.
  const std::uint64_t limit = entry.size + 1;
  std::uint64_t copied = 0;
  std::optional<Error> copyErr;
  while (copied < limit) {
    const std::uint64_t want = std::min<std::uint64_t>(buf.size(), limit - copied);
    zip_int64_t n = zip_fread(zf.get(), buf.data(), want);
    if (n < 0) {
      copyErr = Error(zip_file_strerror(zf.get()));
      break;
    }
    if (n == 0) break;
    if (auto w = out->writeAll(std::string_view(buf.data(), static_cast<std::size_t>(n))); !w) {
      copyErr = w.error();
      break;
    }
    copied += static_cast<std::uint64_t>(n);
  }
  auto closed = out->close();
  zf.reset();
  if (copyErr) return *copyErr;
  if (!closed) return closed;
  if (copied != entry.size) return Error(kMsgEntrySize);
  return {};
}

// The extraction pass, on every core.
Status extractEntries(zip_t* z, std::string_view packagePath, const std::vector<EntryPlan>& plan,
                      const std::string& stage) {
  return forEachEntry(z, packagePath, plan.size(), [&] {
    return [&, buf = std::vector<char>(kCopyBuffer),
            madeDir = std::string()](zip_t* handle, std::size_t i) mutable -> Status {
      const char* name = zip_get_name(handle, i, 0);
      if (!name) return Error(zipText(handle));
      auto dest = pathguard::cacheWithin(stage, name);
      if (!dest) return dest.error();
      if (plan[i].isDir) return platform::makeDirs(*dest, kDirMode);
      // madeDir: the last parent folder this worker knows exists.
      std::string parent = platform::parentPath(*dest);
      if (parent != madeDir) {
        if (auto s = platform::makeDirs(parent, kDirMode); !s) return s;
        madeDir = std::move(parent);
      }
      return extractEntry(handle, i, plan[i], *dest, buf);
    };
  });
}

bool isStageName(std::string_view name) {
  if (!name.starts_with(kStagePrefix) || name.size() == kStagePrefix.size()) return false;
  return name.substr(kStagePrefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// A stage outlives its installation only when the process was killed. It
// holds a partial tree (or, killed right after the swap, the old tree on its
// way to the backup name) and nothing refers to it, so the next installation
// clears it. Best effort: a leftover that cannot be removed does not stand in
// the way of a new installation.
void removeStaleStages(const std::string& data) {
  auto entries = platform::listDir(data);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (isStageName(e.name)) (void)platform::removeAll(platform::joinPath(data, e.name));
  }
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

// Puts the stage in the target's place. With an atomic exchange the target
// is at every moment either the old or the new tree, even if the process is
// killed half-way; the old tree then moves on to its backup name.
Status swapIn(const std::string& target, StageGuard& stage, const std::string& backup) {
  auto st = platform::lstatEntry(target);
  if (!st) return st.error();
  const std::string parent = platform::parentPath(target);
  if (!st->exists) {
    if (auto s = platform::renameReplace(stage.path(), target); !s) return s;
    (void)platform::syncDir(parent);
    return {};
  }

  auto swapped = platform::exchangePaths(stage.path(), target);
  if (!swapped) return swapped.error();
  if (*swapped) {
    // The stage name now holds the old tree.
    auto moved = platform::renameReplace(stage.path(), backup);
    if (moved) {
      (void)platform::syncDir(parent);
      return {};
    }
    auto back = platform::exchangePaths(stage.path(), target);
    if (back && *back) return moved;
    stage.keep();  // the only copy of the old tree
    Error restoreErr = back ? Error("rename " + stage.path() + " " + target + ": not supported") : back.error();
    return Error(withValues(kMsgSwapAndRestore, {moved.error().message, restoreErr.message, stage.path()}));
  }

  // No atomic exchange here: the two renames, with the old tree put back
  // when the second fails.
  if (auto s = platform::renameReplace(target, backup); !s) return s;
  auto placed = platform::renameReplace(stage.path(), target);
  if (placed) {
    (void)platform::syncDir(parent);
    return {};
  }
  auto restored = platform::renameReplace(backup, target);
  if (restored) return placed;
  return Error(withValues(kMsgSwapAndRestore, {placed.error().message, restored.error().message, backup}));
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
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%09ld", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  return std::string(target) + std::string(kBackupInfix) + buf;
}

std::string cacheFoldCase(std::string_view path) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(path.size());
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < path.size()) {
    auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x80 || !utf8) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    wchar_t wc = 0;
    locale_t old = uselocale(utf8);
    std::size_t n = std::mbrtowc(&wc, path.data() + i, path.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      uselocale(old);
      state = std::mbstate_t{};
      out += path[i];  // not UTF-8: the byte stands for itself
      ++i;
      continue;
    }
    wchar_t lower = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(wc), utf8));
    char enc[MB_LEN_MAX];
    std::mbstate_t ws{};
    std::size_t m = std::wcrtomb(enc, lower, &ws);
    uselocale(old);
    if (m == static_cast<std::size_t>(-1)) {
      out.append(path.substr(i, n));
    } else {
      out.append(enc, m);
    }
    i += n;
  }
  return out;
}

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
  auto archive = openArchive(packagePath);
  if (!archive) return archive.error();
  auto plan = validateEntries(archive->get(), packagePath, std::string(target));
  if (!plan) return plan.error();
  return {};
}

Status cacheInstall(std::string_view appDir, std::string_view packagePath, const cacheManifest& m,
                    const ClosedCheck& closedCheck, const WallClock& clock) {
  if (auto s = cacheVerify(packagePath, m); !s) return s;
  auto targetR = pathguard::cacheWithin(appDir, kServerCacheRel);
  if (!targetR) return targetR.error();
  const std::string target = std::move(*targetR);
  if (auto size = cacheTreeSize(target); !size) return size.error();

  auto archive = openArchive(packagePath);
  if (!archive) return archive.error();
  zip_t* z = archive->get();
  auto plan = validateEntries(z, packagePath, target);
  if (!plan) return plan.error();

  const std::string data = platform::parentPath(target);
  if (auto s = platform::makeDirs(data, kDirMode); !s) return s;
  removeStaleStages(data);
  auto stagePath = platform::createUniqueDir(data, kStagePrefix);
  if (!stagePath) return stagePath.error();
  StageGuard stage(std::move(*stagePath));

  if (auto s = copyOldTree(target, stage.path()); !s) return s;
  if (auto s = extractEntries(z, packagePath, *plan, stage.path()); !s) return s;
  archive->reset();

  // FiveM may have been started while we extracted; it must not find its
  // folder swapped under it.
  if (auto s = closedCheck(); !s) return s;
  if (auto s = pathguard::cacheSafePath(target); !s) return s;
  return swapIn(target, stage, cacheBackupPath(target, clock()));
}

}  // namespace ovk::servercache
