#include "archive/zip_package.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::archive {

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

Result<ZipPtr> openArchive(const std::string& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Error(msg);
  }
  return ZipPtr(z);
}

std::string zipText(zip_t* z) { return zip_strerror(z); }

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

// Runs one pass over the entries [0, count) on one worker per core, each
// reading the package through an archive handle of its own (z, the handle
// already open, serves the calling thread). Entries are handed out in runs of
// consecutive indexes, so a worker mostly fills one folder at a time.
// makeVisitor() gives each worker its visitor, a callable (zip_t*, index) ->
// Status with the worker's own scratch state. The failure returned is the
// one at the lowest index, the one a single worker going in archive order
// would have met first: indexes before a failure are still all visited.
// A cancelled token ends the pass with kMsgUnpackCanceled.
template <typename MakeVisitor>
Status forEachEntry(zip_t* z, const std::string& packagePath, std::size_t count, const CancelToken* cancel,
                    MakeVisitor makeVisitor) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failedAt{SIZE_MAX};
  std::mutex mu;
  std::optional<Error> failure;
  auto fail = [&](std::size_t i, Error e) {
    std::lock_guard lock(mu);
    if (i < failedAt.load()) {
      failedAt.store(i);
      failure = std::move(e);
    }
  };
  auto work = [&](zip_t* handle) {
    auto visit = makeVisitor();
    for (;;) {
      const std::size_t start = next.fetch_add(kEntriesPerClaim);
      if (start >= count) return;
      const std::size_t end = std::min(count, start + kEntriesPerClaim);
      for (std::size_t i = start; i < end; ++i) {
        if (i > failedAt.load(std::memory_order_relaxed)) return;
        if (cancel && cancel->canceled()) return fail(i, Error(kMsgUnpackCanceled, ErrorKind::Canceled));
        if (Status st = visit(handle, i); !st) return fail(i, st.error());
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
  std::optional<Error> failure;  // unreadable header or a name the rule refuses
  std::string key;               // the caller's key for the duplicate test
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;
  std::uint64_t compSize = 0;
};

Status readHeader(zip_t* z, std::size_t i, const NameRule& keyOf, EntryHeader& out) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, i, 0, &st) != 0) return Error(zipText(z));
  if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
    return Error(zipText(z));
  std::string_view name = st.name;
  auto key = keyOf(name);
  if (!key) return key.error();
  out.key = std::move(*key);
  std::uint8_t opsys = 0;
  std::uint32_t attrs = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attrs) != 0) return Error(zipText(z));
  out.kind = entryKind(name, opsys, attrs);
  out.size = st.size;
  out.compSize = st.comp_size;
  return {};
}

Status extractEntry(zip_t* z, zip_uint64_t index, const PlannedEntry& entry, const std::string& dest,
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

}  // namespace

Result<ZipPackage> ZipPackage::open(std::string_view path) {
  std::string p(path);
  auto z = openArchive(p);
  if (!z) return z.error();
  return ZipPackage(std::move(p), z->release());
}

ZipPackage::ZipPackage(ZipPackage&& other) noexcept : path_(std::move(other.path_)), z_(other.z_) {
  other.z_ = nullptr;
}

ZipPackage::~ZipPackage() {
  if (z_) zip_discard(z_);
}

Result<std::vector<PlannedEntry>> ZipPackage::validate(const NameRule& keyOf) {
  zip_int64_t count = zip_get_num_entries(z_, 0);
  if (count < 0) return Error(zipText(z_));
  if (static_cast<std::uint64_t>(count) > kMaxPackageEntries) return Error(kMsgTooManyEntries);
  const auto n = static_cast<std::size_t>(count);

  // The headers are read and the names judged on every core; the checks
  // that depend on the entries before (duplicates, the running total) then
  // run in archive order.
  std::vector<EntryHeader> headers(n);
  // A failing entry stops the reading beyond it; the ordered checks below
  // stop at it (or before) anyway.
  std::atomic<bool> entryFailed{false};
  auto read = forEachEntry(z_, path_, n, nullptr, [&] {
    return [&](zip_t* handle, std::size_t i) -> Status {
      Status st = readHeader(handle, i, keyOf, headers[i]);
      if (!st) {
        headers[i].failure = st.error();
        entryFailed = true;
      }
      return st;
    };
  });
  // Not an entry's failure: a worker's archive handle could not be opened.
  if (!read && !entryFailed) return read.error();

  std::vector<PlannedEntry> plan;
  plan.reserve(n);
  std::unordered_set<std::string> seen;
  seen.reserve(n);
  std::uint64_t total = 0;
  for (auto& h : headers) {
    if (h.failure) return *h.failure;
    if (!seen.insert(std::move(h.key)).second) return Error(kMsgDuplicatePath);
    if (h.kind == EntryKind::Forbidden) return Error(kMsgForbiddenType);
    if (h.size > kMaxExtractedBytes || total + h.size > kMaxExtractedBytes) return Error(kMsgTooLargeExtracted);
    if (h.size > kRatioCheckAbove && (h.compSize == 0 || h.size / h.compSize > kMaxCompressionRatio))
      return Error(kMsgBadRatio);
    total += h.size;
    plan.push_back({h.kind == EntryKind::Dir, h.size});
  }
  return plan;
}

Status ZipPackage::extract(const std::vector<PlannedEntry>& plan, const NameRule& pathOf,
                           const FolderRule& checkFolder, const CancelToken& cancel) {
  auto ready = [&](const std::string& folder) -> Status {
    if (auto s = platform::makeDirs(folder, kDirMode); !s) return s;
    return checkFolder(folder);
  };
  return forEachEntry(z_, path_, plan.size(), &cancel, [&] {
    return [&, buf = std::vector<char>(kCopyBuffer),
            madeDir = std::string()](zip_t* handle, std::size_t i) mutable -> Status {
      const char* name = zip_get_name(handle, i, 0);
      if (!name) return Error(zipText(handle));
      auto dest = pathOf(name);
      if (!dest) return dest.error();
      if (plan[i].isDir) return ready(*dest);
      // madeDir: the last folder this worker made and judged.
      std::string parent = platform::parentPath(*dest);
      if (parent != madeDir) {
        if (auto s = ready(parent); !s) return s;
        madeDir = std::move(parent);
      }
      return extractEntry(handle, i, plan[i], *dest, buf);
    };
  });
}

}  // namespace ovk::archive
