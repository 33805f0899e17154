#include "platform/dirswap.h"

#include "platform/file_loops.h"
#include "platform/windows/files.h"

namespace ovk::platform {

namespace {
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
}  // namespace

// Windows swaps no two names in one step (ReplaceFileW takes files only and
// is no exchange); the caller's fallback of two renames does the work.
Result<bool> exchangePaths(std::string_view, std::string_view) { return false; }

Result<File> createTruncated(std::string_view path, std::uint32_t mode) {
  return openFile(path, OpenMode::Truncate, mode);
}

Result<File> openReadNoFollow(std::string_view path) {
  return win::openHandle(path, GENERIC_READ, OPEN_EXISTING, win::Final::Refuse);
}

// Handles of two files have no kernel copy between them on Windows (CopyFile
// works on paths, which is what the opens here avoid); a plain loop does it.
Status copyFileData(File& in, File& out) { return copyByReading(in, out, kCopyChunk); }

}  // namespace ovk::platform
