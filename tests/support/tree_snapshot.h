// What a folder holds, as one comparable value.
#pragma once
#include <map>
#include <string>

#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::test {

// Every item under root: folders map to "<dir>", files to their bytes.
inline std::map<std::string, std::string> snapshotTree(const std::string& root) {
  std::map<std::string, std::string> out;
  auto entries = platform::listDir(root);
  if (!entries) return out;
  for (const auto& e : *entries) {
    std::string p = platform::joinPath(root, e.name);
    if (e.status.isSymlink || e.status.isReparsePoint) {
      out[e.name] = "<link>";  // never followed: Wine shows a Unix link to a folder as a folder too
    } else if (e.status.isDir) {
      out[e.name] = "<dir>";
      for (auto& [k, v] : snapshotTree(p)) out[e.name + "/" + k] = v;
    } else {
      auto r = platform::readFile(p);
      out[e.name] = r ? *r : "<unreadable>";
    }
  }
  return out;
}

}  // namespace ovk::test
