// The package ZIP: Deflate, entries in the order given, fixed times and
// attributes, so that the same tree always gives the same bytes.
#pragma once
#include <string>
#include <vector>

#include "common/result.h"
#include "progress.h"
#include "source_tree.h"

namespace ovk::admin {

// Writes the archive at path (which the caller has reserved and removes on
// failure). File contents are streamed from disk one entry at a time; a
// file that changes while it is read fails the write, naming it.
Status writePackage(const std::vector<SourceEntry>& entries, const std::string& path, Progress& progress);

}  // namespace ovk::admin
