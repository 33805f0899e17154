// An archive entry whose bytes libzip reads through our own code, so that
// they come from a file we opened and checked, and a read failure keeps our
// own text instead of libzip's.
#pragma once
#include <zip.h>

namespace ovk::archive {

class EntryReader {
 public:
  EntryReader() { zip_error_init(&zerr_); }
  virtual ~EntryReader() { zip_error_fini(&zerr_); }
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // A libzip source reading through this reader, which must stay alive until
  // the archive is closed or discarded. Null, with err set, when libzip
  // cannot make one.
  zip_source_t* source(zip_error_t* err);

 protected:
  // libzip starts on the entry: 0, or fail().
  virtual zip_int64_t open() = 0;
  // Up to len bytes into data: how many (0 at the end), or fail().
  virtual zip_int64_t read(void* data, zip_uint64_t len) = 0;
  // libzip is done with the entry.
  virtual void close() {}
  // What is known of the entry, into a cleared st.
  virtual void stat(zip_stat_t& st) const = 0;

  // Tells libzip the read failed; the value open() and read() return then.
  zip_int64_t fail() {
    zip_error_set(&zerr_, ZIP_ER_READ, 0);
    return -1;
  }

 private:
  static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd);

  zip_error_t zerr_;
};

}  // namespace ovk::archive
