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

// What is being done to the folder.
enum class HeldOp {
  Rename,   // the folder itself moves
  Removal,  // the folder and everything in it go
};

// Whether a failure with Windows error err (GetLastError) is what a holder
// causes: a sharing violation, a lock violation; for a rename also "access
// denied" (Windows' answer while any file below the folder is open); for a
// removal also a folder not yet empty (its files' deletion waits for their
// last handle). A removal refused with "access denied" is a refusal that
// lasts (a running program's file, an entry the system will not remove).
bool heldByAnother(HeldOp op, unsigned long err);

// The pause before try number `attempt` + 1 (from 0): 1, 2, 4 ... 128 ms,
// then 128 ms each time.
std::chrono::milliseconds heldPause(int attempt);

// The player's sentence once the patience is used up.
std::string folderInUseMessage(std::string_view folder);

}  // namespace ovk::platform::win
