/*
 * Routes libzip's source commands to the virtual methods of the reader passed as userdata; a
 * failed open or read leaves its reason in zerr_, which libzip then fetches with ZIP_SOURCE_ERROR.
 */
#include "archive/entry_reader.h"

namespace ovk::archive {

zip_source_t* EntryReader::source(zip_error_t* err) { return zip_source_function_create(callback, this, err); }

zip_int64_t EntryReader::callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* r = static_cast<EntryReader*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return r->open();
    case ZIP_SOURCE_READ:
      return r->read(data, len);
    case ZIP_SOURCE_CLOSE:
      r->close();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &r->zerr_);
      if (st == nullptr) return -1;
      // Clears the valid mask too, so a field that stat() leaves unset counts as unknown.
      zip_stat_init(st);
      r->stat(*st);
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&r->zerr_, data, len);
    // The reader belongs to the caller, so nothing is deleted here.
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      zip_error_set(&r->zerr_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace ovk::archive
