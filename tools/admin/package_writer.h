// The package ZIP: Deflate (or stored where Deflate packs too tightly for
// the launcher), entries in the order given, fixed times and
// attributes, so that the same tree always gives the same bytes.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "progress.h"
#include "source_tree.h"

namespace ovk::admin {

// Writes the archive at path (which the caller has reserved and removes on
// failure). File contents are streamed from disk one entry at a time; a
// file that changes while it is read, or is replaced by a link, fails the
// write, naming it. Entries named in stored (relative paths) are stored
// uncompressed, the rest deflated.
Status writePackage(const std::vector<SourceEntry>& entries, const std::string& path, Progress& progress,
                    const std::set<std::string>& stored = {});

// The entries of a written archive that the launcher's installation would
// refuse for packing too tightly (above 64 MiB and more than 1000:1), by name.
Result<std::vector<std::string>> entriesOverRatio(const std::string& path);

}  // namespace ovk::admin
