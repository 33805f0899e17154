#include "package_writer.h"

#include <zip.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>

#include "archive/entry_reader.h"
#include "platform/fs.h"
#include "servercache/install.h"

namespace ovk::admin {

namespace {

// zlib's usual balance, the level `zip -6` uses too; libzip's own default is
// its slowest.
constexpr zip_uint32_t kDeflateLevel = 6;
// 1980-01-01 00:00, the first moment a ZIP can name: the package carries no
// time of the admin's machine, so two packs of one tree are identical.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Unix type and permission bits in the upper half of the external
// attributes; folders carry the MS-DOS directory bit as well.
constexpr zip_uint32_t kFileAttributes = 0100644u << 16;
constexpr zip_uint32_t kDirAttributes = (040755u << 16) | 0x10;

struct Shared {
  Progress* progress = nullptr;
  std::optional<std::string> failure;  // the first read failure, naming the file
};

// Hands one file's bytes to libzip, opened only while libzip compresses it,
// and checks that the file is still the one the tree was judged with.
class FileReader final : public archive::EntryReader {
 public:
  FileReader(const SourceEntry& e, Shared& s) : entry(&e), shared(&s) {}

 private:
  zip_int64_t failWith(std::string why) {
    if (!shared->failure) shared->failure = entry->rel + ": " + why;
    return fail();
  }

  zip_int64_t open() override {
    // The tree was judged without following links; one put in a file's
    // place since then is refused, not read through.
    auto f = platform::openFile(entry->path, platform::OpenMode::ReadNoFollow);
    if (!f) return failWith(f.error().message);
    auto st = f->stat();
    if (!st) return failWith(st.error().message);
    if (!st->isRegular) return failWith("was replaced by something that is not a regular file while packing");
    if (st->size != entry->size) return failWith("changed size while packing");
    file = std::move(*f);
    pos = 0;
    return 0;
  }

  zip_int64_t read(void* data, zip_uint64_t len) override {
    const std::uint64_t want = std::min<std::uint64_t>(len, entry->size - pos);
    if (want == 0) {
      // At the size the tree was judged with: the file must end here.
      char probe;
      auto more = file.readAt(pos, &probe, 1);
      if (!more) return failWith(more.error().message);
      if (*more != 0) return failWith("grew while packing");
      return 0;
    }
    auto n = file.readAt(pos, static_cast<char*>(data), static_cast<std::size_t>(want));
    if (!n) return failWith(n.error().message);
    if (*n == 0) return failWith("shrank while packing");
    pos += *n;
    shared->progress->addBytes(*n);
    return static_cast<zip_int64_t>(*n);
  }

  void close() override {
    (void)file.close();
    shared->progress->fileDone();
  }

  void stat(zip_stat_t& st) const override {
    st.valid = ZIP_STAT_SIZE;
    st.size = entry->size;
  }

  const SourceEntry* entry;
  Shared* shared;
  platform::File file;
  std::uint64_t pos = 0;
};

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};

Status entryError(zip_t* z, const SourceEntry& e) { return Error(e.rel + ": " + zip_strerror(z)); }

Status addEntry(zip_t* z, const SourceEntry& e, bool store, std::deque<FileReader>& readers, Shared& shared) {
  zip_int64_t idx;
  if (e.isDir) {
    idx = zip_dir_add(z, e.rel.c_str(), ZIP_FL_ENC_GUESS);
  } else {
    auto& r = readers.emplace_back(e, shared);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = r.source(&err);
    if (!src) {
      Error failed(e.rel + ": " + zip_error_strerror(&err));
      zip_error_fini(&err);
      return failed;
    }
    zip_error_fini(&err);
    idx = zip_file_add(z, e.rel.c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(src);
      return entryError(z, e);
    }
    const zip_int32_t method = store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), method, store ? 0 : kDeflateLevel) != 0)
      return entryError(z, e);
  }
  if (idx < 0) return entryError(z, e);
  const auto i = static_cast<zip_uint64_t>(idx);
  if (zip_file_set_dostime(z, i, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, e.isDir ? kDirAttributes : kFileAttributes) != 0)
    return entryError(z, e);
  return {};
}

using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

Result<ZipHandle> openZip(const std::string& path, int flags) {
  int code = 0;
  ZipHandle z(zip_open(path.c_str(), flags, &code));
  if (z) return z;
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  Error failed(zip_error_strerror(&err));
  zip_error_fini(&err);
  return failed;
}

}  // namespace

Status writePackage(const std::vector<SourceEntry>& entries, const std::string& path, Progress& progress,
                    const std::set<std::string>& stored) {
  auto opened = openZip(path, ZIP_CREATE | ZIP_TRUNCATE);
  if (!opened) return opened.error();
  ZipHandle z = std::move(*opened);
  Shared shared;
  shared.progress = &progress;
  // libzip keeps a pointer to each reader until the archive is closed.
  std::deque<FileReader> readers;
  for (const auto& e : entries) {
    if (auto s = addEntry(z.get(), e, stored.contains(e.rel), readers, shared); !s) return s;
  }
  if (zip_close(z.get()) != 0) {
    if (shared.failure) return Error(*shared.failure);
    return Error(zip_strerror(z.get()));
  }
  (void)z.release();  // closed and freed by zip_close
  return {};
}

Result<std::vector<std::string>> entriesOverRatio(const std::string& path) {
  auto opened = openZip(path, ZIP_RDONLY);
  if (!opened) return opened.error();
  ZipHandle z = std::move(*opened);
  std::vector<std::string> over;
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return Error(zip_strerror(z.get()));
    // The launcher's installation refuses an entry above this size that
    // packs tighter than this ratio, as a guard against archive bombs.
    const bool big = st.size > servercache::kRatioCheckAbove;
    if (big && (st.comp_size == 0 || st.size / st.comp_size > servercache::kMaxCompressionRatio)) {
      over.emplace_back(st.name);
    }
  }
  return over;
}

}  // namespace ovk::admin
