// The crash archive: one Deflate entry holding the dump, written into a
// temporary file beside the destination and renamed over it in one step, so
// that the destination is either the old file or the complete new archive.
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <optional>

#include "archive/entry_reader.h"
#include "common/text.h"
#include "crash/crash.h"
#include "pathguard/cache_paths.h"
#include "platform/dir_handle.h"
#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::crash {

namespace {

// ZIP's Unix file-type bits for a regular file, placed above the permissions
// in the entry's external attributes.
constexpr std::uint32_t kZipUnixRegular = 0100000;

// zlib's usual balance. libzip's own default is the slowest level, which on
// a dump of mostly zero pages and binary tables costs several times the CPU
// for a fraction of a percent in size.
constexpr zip_uint32_t kDeflateLevel = 6;

// Deletes the temporary archive unless it has been renamed into place.
class TempGuard {
 public:
  TempGuard(platform::DirHandle& dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  ~TempGuard() {
    if (!kept_) (void)dir_.removeFile(name_);
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  platform::DirHandle& dir_;
  std::string name_;
  bool kept_ = false;
};

// libzip reads the dump through this reader, so the bytes come from the file
// we opened and checked, and a read failure keeps the platform's own text.
class DumpReader final : public archive::EntryReader {
 public:
  DumpReader(platform::File& file, std::uint64_t size, std::time_t mtime) : file_(file), size_(size), mtime_(mtime) {}

  std::optional<Error> failure;

 private:
  zip_int64_t open() override {
    pos_ = 0;
    return 0;
  }
  zip_int64_t read(void* data, zip_uint64_t len) override {
    auto n = file_.readAt(pos_, static_cast<char*>(data), static_cast<std::size_t>(len));
    if (!n) {
      failure = n.error();
      return fail();
    }
    pos_ += *n;
    return static_cast<zip_int64_t>(*n);
  }
  void stat(zip_stat_t& st) const override {
    st.valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    st.size = size_;
    st.mtime = mtime_;
  }

  platform::File& file_;
  std::uint64_t size_;
  std::time_t mtime_;
  std::uint64_t pos_ = 0;
};

// libzip writes the archive through this source straight into our temporary
// file: libzip's own file sink would add a second temporary file of its own
// naming beside the destination.
struct ArchiveWriter {
  platform::File* file = nullptr;
  std::uint64_t pos = 0;
  std::uint64_t length = 0;
  std::optional<Error> failure;
  zip_error_t zerr{};
};

zip_int64_t archiveWriterCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* w = static_cast<ArchiveWriter*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_STAT:
      // A fresh archive: there is nothing to read back from the temporary file.
      zip_error_set(&w->zerr, ZIP_ER_READ, ENOENT);
      return -1;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      w->pos = w->length = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      auto st = w->file->writeAt(w->pos, std::string_view(static_cast<const char*>(data), len));
      if (!st) {
        w->failure = st.error();
        zip_error_set(&w->zerr, ZIP_ER_WRITE, 0);
        return -1;
      }
      w->pos += len;
      w->length = std::max(w->length, w->pos);
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_SEEK_WRITE: {
      auto off = zip_source_seek_compute_offset(w->pos, w->length, data, len, &w->zerr);
      if (off < 0) return -1;
      w->pos = static_cast<std::uint64_t>(off);
      return 0;
    }
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(w->pos);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&w->zerr, data, len);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      zip_error_set(&w->zerr, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ArchiveDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

Error zipError(zip_error_t* err) { return Error(zip_error_strerror(err)); }

// Writes the one-entry archive into `out`; the failure that matters most to
// the user comes first: a dump we could not read, then the archive itself.
Status writeArchive(platform::File& source, const platform::EntryStatus& info, std::string_view entryName,
                    platform::File& out) {
  ArchiveWriter writer;
  writer.file = &out;
  zip_error_init(&writer.zerr);
  zip_error_t err;
  zip_error_init(&err);
  struct ErrorFini {
    zip_error_t* a;
    zip_error_t* b;
    ~ErrorFini() {
      zip_error_fini(a);
      zip_error_fini(b);
    }
  } fini{&writer.zerr, &err};
  const auto mtime = static_cast<std::time_t>(info.mtimeMs / 1000);
  DumpReader reader(source, info.size, mtime);

  SourcePtr sink(zip_source_function_create(archiveWriterCallback, &writer, &err));
  if (!sink) return zipError(&err);
  ArchivePtr archive(zip_open_from_source(sink.get(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!archive) return zipError(&err);
  (void)sink.release();  // the archive owns it now

  SourcePtr entry(reader.source(&err));
  if (!entry) return zipError(&err);
  const std::string name(entryName);
  const zip_int64_t idx = zip_file_add(archive.get(), name.c_str(), entry.get(), ZIP_FL_ENC_UTF_8);
  if (idx < 0) return zipError(zip_get_error(archive.get()));
  (void)entry.release();
  const auto index = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(archive.get(), index, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
      zip_file_set_mtime(archive.get(), index, mtime, 0) != 0 ||
      zip_file_set_external_attributes(archive.get(), index, 0, ZIP_OPSYS_UNIX, (kZipUnixRegular | info.mode) << 16) !=
          0) {
    return zipError(zip_get_error(archive.get()));
  }

  if (zip_close(archive.get()) != 0) {
    if (reader.failure) return *reader.failure;
    if (writer.failure) return *writer.failure;
    return zipError(zip_get_error(archive.get()));
  }
  (void)archive.release();  // zip_close freed it
  if (reader.failure) return *reader.failure;
  return {};
}

}  // namespace

Status crashZIP(std::string_view source, std::string_view dest) {
  if (auto st = pathguard::cacheSafePath(source); !st) return st;
  if (auto st = pathguard::cacheSafePath(dest); !st) return st;
  if (equalsIgnoringCase(platform::cleanPath(source), platform::cleanPath(dest))) {
    return Error(kMsgCrashSameFile);
  }

  // Looked at before opening, and what was opened is looked at again: the
  // open neither follows a link swapped in after the guard nor waits on a
  // pipe named like a dump.
  auto pre = platform::statEntry(source);
  if (!pre) return pre.error();
  if (!pre->isRegular) return Error(kMsgCrashNotRegular);
  auto in = platform::openReadNoFollow(source);
  if (!in) return in.error();
  auto info = in->stat();
  if (!info) return info.error();
  if (!info->isRegular) return Error(kMsgCrashNotRegular);

  // The temporary archive is made, renamed and on failure removed through
  // the one folder opened here, so the archive lands in the folder the
  // guard passed even if its path is turned into a link meanwhile.
  auto dir = platform::DirHandle::open(platform::parentPath(dest));
  if (!dir) return dir.error();
  auto tmp = dir->createUniqueFile(".ovk-crash-", ".zip");
  if (!tmp) return tmp.error();
  TempGuard guard(*dir, platform::baseName(tmp->path()));

  Status written = writeArchive(*in, *info, platform::baseName(source), *tmp);
  if (written) written = tmp->sync();
  Status closed = tmp->close();
  if (!written) return written;
  if (!closed) return closed;

  if (auto st = pathguard::cacheSafePath(dest); !st) return st;
  if (auto st = dir->renameReplace(guard.name(), platform::baseName(dest)); !st) return st;
  guard.keep();
  // The archive is in place; a failure to record the rename durably does not
  // undo it, so it is not reported as a failed packing.
  (void)dir->sync();
  return {};
}

}  // namespace ovk::crash
