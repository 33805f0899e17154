// A fresh folder under the system temp folder, removed with everything in it
// when the object goes away.
#pragma once
#include <stdlib.h>

#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = "/tmp/ovk-cache-test-XXXXXX";
    if (const char* t = getenv("TMPDIR"); t && *t) tmpl = std::string(t) + "/ovk-cache-test-XXXXXX";
    char* p = mkdtemp(tmpl.data());
    path_ = p ? std::string(p) : std::string();
  }
  ~ScratchDir() { (void)platform::removeAll(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return platform::joinPath(path_, rel); }

 private:
  std::string path_;
};

}  // namespace ovk::test
