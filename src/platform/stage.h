// A stage: a folder beside a tree in which the tree's complete successor is
// built, then swapped in whole, so that the tree is at every moment either
// its old or its new self. Each stage has an owner lock beside it (its own
// name + ".lock"), held for as long as the stage is in use; a stage is
// removed by someone else only when that lock proves its owner gone, and
// never while it may hold the only copy of a replaced tree.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/owner_lock.h"

namespace ovk::platform {

inline constexpr std::string_view kStageLockSuffix = ".lock";

struct SwapResult;
class StageDir;
SwapResult swapStageIn(StageDir& stage, std::string_view target, std::string_view backup);

class StageDir {
 public:
  // A new empty folder in parent named prefix + decimal digits, with its
  // owner lock held.
  static Result<StageDir> create(std::string_view parent, std::string_view prefix);

  StageDir(StageDir&& other) noexcept;
  StageDir& operator=(StageDir&&) = delete;
  StageDir(const StageDir&) = delete;
  StageDir& operator=(const StageDir&) = delete;
  // Removes the folder with everything in it, then its lock, unless the
  // folder was swapped away or holds the only copy of a replaced tree.
  ~StageDir();

  const std::string& path() const { return path_; }

  // From now on the folder may hold the only copy of the tree it replaces
  // (the swap marks it just before the exchange): no one else removes it,
  // even once this process has ended, until the mark is cleared.
  Status markMayHoldOldTree();
  void clearOldTreeMark();

 private:
  friend SwapResult swapStageIn(StageDir& stage, std::string_view target, std::string_view backup);
  StageDir(std::string path, OwnerLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  std::string path_;
  OwnerLock lock_;
  bool gone_ = false;  // the folder now has another name: only the lock is left to remove
  bool kept_ = false;  // the folder holds the only copy of the old tree
};

// Removes from parent every stage of this prefix that is provably
// abandoned: its lock exists, no process holds it, and its note does not
// say the stage may hold a replaced tree. A stage folder without a lock is
// left alone (nothing proves it abandoned); a lock without its folder goes.
// Best effort: whatever cannot be removed now is left for the next time.
void removeAbandonedStages(std::string_view parent, std::string_view prefix);

struct SwapResult {
  Status status;  // no error: the stage's tree is at target, the old one at backup
  // Set when the swap failed and the old tree could not be put back: the
  // path that holds it now (kept for good) and why it could not be restored.
  std::optional<std::string> oldTreeAt;
  std::optional<Error> restoreError;
};

// Puts the stage's tree at target; the tree there before (if any) moves to
// backup. With the file system's atomic exchange a process killed half-way
// leaves target whole (old or new); without it, two renames, with the old
// tree put back when the second fails.
SwapResult swapStageIn(StageDir& stage, std::string_view target, std::string_view backup);

}  // namespace ovk::platform
