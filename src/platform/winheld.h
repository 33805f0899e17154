// A folder that something else still holds files in (a virus scanner reading
// a fresh file, the search indexer, an Explorer window): Windows then refuses
// to rename the folder or remove what is open, for as long as the holder
// keeps it. The rules for waiting that out, as plain logic so that they are
// tested on every platform (Wine shows no scanner; the Windows layer uses
// them at run time).
#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace ovk::platform::win {

// How long a folder rename or a tree removal keeps trying: a scanner lets go
// of a file within a few seconds.
inline constexpr std::chrono::milliseconds kHeldPatience{5000};

// Whether a failure with Windows error err (GetLastError) is what a holder
// causes: access denied (a folder with something open below it), a sharing
// violation, a lock violation, or a folder not yet empty (its files'
// deletion waits for their last handle).
bool heldByAnother(unsigned long err);

// The pause before try number `attempt` + 1 (from 0): 1, 2, 4 ... 128 ms,
// then 128 ms each time.
std::chrono::milliseconds heldPause(int attempt);

// The player's sentence once the patience is used up.
std::string folderInUseMessage(std::string_view folder);

}  // namespace ovk::platform::win
