// Whole-folder replacement: two items swapped in one step, so that a folder
// being replaced is at every moment either its old or its new self.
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
// and truncated when present.
Result<File> createTruncated(std::string_view path, std::uint32_t mode);

}  // namespace ovk::platform
