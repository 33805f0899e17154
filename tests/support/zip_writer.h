// Real ZIP archives written with libzip: files, folders, Unix entry types,
// entries of unknown size (ZIP64 extra fields) and a ZIP64 end record, for
// the tests of the package reader and of the installation. The test program
// links libzip (through ovk_archive).
#pragma once
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace ovk::test {

struct ZipEntry {
  std::string name;
  std::string data;  // ignored for folders
  bool deflate = false;
  // Creator system and external attributes; unset keeps libzip's defaults.
  std::optional<std::uint8_t> opsys;
  std::uint32_t attrs = 0;
  // A source that does not announce its size, so that libzip writes ZIP64
  // extra fields as streaming writers do.
  bool unknownSize = false;
  bool folder = false;  // added with zip_dir_add
};

inline ZipEntry fileEntry(std::string name, std::string data, bool deflate = false) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.deflate = deflate;
  return e;
}

inline ZipEntry unixEntry(std::string name, std::uint32_t mode, std::string data = "x") {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.opsys = ZIP_OPSYS_UNIX;
  e.attrs = mode << 16;
  return e;
}

namespace detail {

struct StreamState {
  std::string data;
  std::size_t pos = 0;
};

inline zip_int64_t streamSource(void* ud, void* out, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* st = static_cast<StreamState*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      st->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      std::size_t n = std::min<std::size_t>(len, st->data.size() - st->pos);
      std::memcpy(out, st->data.data() + st->pos, n);
      st->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* s = static_cast<zip_stat_t*>(out);
      zip_stat_init(s);
      return sizeof(*s);
    }
    case ZIP_SOURCE_ERROR:
      return 0;
    case ZIP_SOURCE_FREE:
      delete st;
      return 0;  // NOLINT: owned by libzip's callback contract
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

}  // namespace detail

// Writes the archive; throws on any libzip failure (a broken fixture).
inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.folder) {
      idx = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src;
      if (e.unknownSize) {
        src = zip_source_function(z, detail::streamSource, new detail::StreamState{e.data, 0});  // NOLINT
      } else {
        src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      }
      if (!src) throw std::runtime_error("zip source failed");
      idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (idx < 0) zip_source_free(src);
    }
    if (idx < 0) throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(z));
    auto i = static_cast<zip_uint64_t>(idx);
    zip_set_file_compression(z, i, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, e.deflate ? 9 : 0);
    if (e.opsys) zip_file_set_external_attributes(z, i, 0, *e.opsys, e.attrs);
  }
  if (zip_close(z) != 0) {
    std::string msg = zip_strerror(z);
    zip_discard(z);
    throw std::runtime_error("zip_close failed: " + msg);
  }
}

namespace detail {
inline void putLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::uint64_t getLE(const std::string& in, std::size_t pos, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[pos + i]);
  return v;
}
}  // namespace detail

// Replaces the archive's classic end record by a ZIP64 end record, its
// locator and a classic end record whose counts and offsets say "see ZIP64",
// as writers of very large archives do.
inline void rewriteAsZip64End(const std::string& path) {
  using detail::getLE;
  using detail::putLE;
  std::string bytes = *platform::readFile(path);
  const std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("no end record");
  const std::uint64_t entries = getLE(bytes, eocd + 10, 2);
  const std::uint64_t cdSize = getLE(bytes, eocd + 12, 4);
  const std::uint64_t cdOffset = getLE(bytes, eocd + 16, 4);
  std::string tail;
  const std::uint64_t z64 = eocd;
  putLE(tail, 0x06064b50, 4);
  putLE(tail, 44, 8);
  putLE(tail, 45, 2);
  putLE(tail, 45, 2);
  putLE(tail, 0, 4);
  putLE(tail, 0, 4);
  putLE(tail, entries, 8);
  putLE(tail, entries, 8);
  putLE(tail, cdSize, 8);
  putLE(tail, cdOffset, 8);
  putLE(tail, 0x07064b50, 4);
  putLE(tail, 0, 4);
  putLE(tail, z64, 8);
  putLE(tail, 1, 4);
  putLE(tail, 0x06054b50, 4);
  putLE(tail, 0, 2);
  putLE(tail, 0, 2);
  putLE(tail, 0xFFFF, 2);
  putLE(tail, 0xFFFF, 2);
  putLE(tail, 0xFFFFFFFF, 4);
  putLE(tail, 0xFFFFFFFF, 4);
  putLE(tail, 0, 2);
  bytes.resize(eocd);
  bytes += tail;
  auto f = platform::openFile(path, platform::OpenMode::Truncate);
  if (!f || !f->writeAll(bytes)) throw std::runtime_error("rewrite failed");
}

}  // namespace ovk::test
