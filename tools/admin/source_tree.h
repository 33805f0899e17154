// The folder an admin packs, judged item by item by the installation's own
// rules before anything is written, so that every offender is reported at
// once instead of one per attempt.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ovk::admin {

struct SourceEntry {
  std::string rel;   // path below the source folder, "/" between elements
  std::string path;  // absolute path on this machine
  bool isDir = false;
  std::uint64_t size = 0;
};

struct Offender {
  std::string rel;
  std::string reason;  // English, with the launcher's own text where it has one
};

struct SourceTree {
  std::vector<SourceEntry> entries;  // walk order: names sorted, each folder before its contents
  std::vector<Offender> offenders;   // in walk order; a refusal of the whole tree has rel ""
  std::uint64_t totalBytes = 0;
  std::uint64_t files = 0;
};

// Walks root (an absolute, link-free folder) without following links,
// leaving out the folder leaveOut (a path below root, "" for none) with
// everything in it. Only a failure to read the tree itself is an error;
// refusals are offenders.
Result<SourceTree> scanSource(const std::string& root, std::string_view leaveOut = {});

}  // namespace ovk::admin
