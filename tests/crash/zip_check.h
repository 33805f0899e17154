// An archive that both readers take in full: libzip with its consistency
// check, reading every entry to its end, and Info-ZIP's own test
// (`unzip -tq`) where it is installed (the Linux machines).
#pragma once
#include <zip.h>

#include <cstdlib>
#include <string>

namespace ovk::test {

inline bool archiveIsSound(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (z == nullptr) return false;
  bool sound = zip_get_num_entries(z, 0) > 0;
  for (zip_int64_t i = 0; sound && i < zip_get_num_entries(z, 0); ++i) {
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) {
      sound = false;
      break;
    }
    char buf[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
    }
    sound = n == 0;  // a CRC mismatch is a read error at the end
    zip_fclose(f);
  }
  zip_discard(z);
#ifndef _WIN32
  sound = sound && std::system(("unzip -tq '" + path + "' >/dev/null").c_str()) == 0;
#endif
  return sound;
}

}  // namespace ovk::test
