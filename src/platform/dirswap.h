// Building and swapping whole folder trees: files written into a stage
// folder, copied from the old tree, and two items swapped in one step, so
// that a folder being replaced is at every moment either its old or its new
// self.
//
// Every path here has been checked for links before it comes in; the opens
// still refuse a final link of their own, so that an item swapped for a link
// between the check and the open is never written or read through.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::platform {

// Swaps the two existing entries a and b in one atomic step. Answers false
// (and changes nothing) when the file system offers no such step; the caller
// then falls back to plain renames.
Result<bool> exchangePaths(std::string_view a, std::string_view b);

// Opens path for writing, created with the given permissions when missing
// and truncated when present. A final link is refused, not followed.
Result<File> createTruncated(std::string_view path, std::uint32_t mode);

// Opens path for reading without following a final link and without waiting
// for a writer when it is a pipe; the caller tests what it opened (stat()).
Result<File> openReadNoFollow(std::string_view path);

// Copies every byte from the current position of in to the end of out. The
// kernel copies between the files where it can (no trip through our
// memory); elsewhere a plain read and write loop does.
Status copyFileData(File& in, File& out);

}  // namespace ovk::platform
