// The loops each system runs the same way over an open File, whatever calls
// sit beneath its reads and writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::platform {

// The whole of the opened file f, whose status st was judged on the opened
// file itself: anything but a plain file is an ErrorKind::NotRegular error,
// more than limit bytes (also bytes added while it is read) an
// ErrorKind::TooLarge one.
Result<std::string> readOpenedWhole(File& f, const EntryStatus& st, std::string_view path, std::uint64_t limit);

// Copies every byte from the current position of in to the end of out
// through a buffer of `chunk` bytes.
Status copyByReading(File& in, File& out, std::size_t chunk);

}  // namespace ovk::platform
