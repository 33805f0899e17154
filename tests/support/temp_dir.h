// A fresh folder under the system temp folder (TMPDIR when set; TEMP on
// Windows), removed with everything in it when the object goes away.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::test {

class TempDir {
 public:
  // Throws when no folder can be made: a test that went on with an empty path
  // would write beside the test program and remove nothing afterwards.
  TempDir() {
#ifdef _WIN32
    std::string root = platform::getEnv("TEMP");
    if (root.empty()) root = platform::getEnv("TMP");
#else
    std::string root = platform::getEnv("TMPDIR");
    if (root.empty()) root = "/tmp";
#endif
    auto made = platform::createUniqueDir(root, "ovk-test-");
    if (!made) throw std::runtime_error("cannot make a temporary folder in " + root + ": " + made.error().message);
    path_ = *made;
  }
  ~TempDir() { (void)platform::removeAll(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return platform::joinPath(path_, rel); }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures; writeFile makes the missing parent folders.
inline void writeFile(const std::string& path, std::string_view bytes) {
  (void)platform::makeDirs(platform::parentPath(path));
  auto f = platform::openFile(path, platform::OpenMode::Truncate);
  if (f) (void)f->writeAll(bytes);
}
inline std::string readFile(const std::string& path) {
  auto r = platform::readFile(path);
  return r ? *r : std::string("<missing>");
}
inline bool exists(const std::string& path) {
  auto st = platform::lstatEntry(path);
  return st && st->exists;
}

}  // namespace ovk::test
