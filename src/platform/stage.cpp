#include "platform/stage.h"

#include "platform/dirswap.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::platform {

namespace {

// The lock's note while the stage may hold the tree it replaced. Written
// before the exchange and cleared only once the stage holds the new tree
// again, so that a process killed in between leaves a stage that no one
// removes: at worst a complete new tree lingers, never is an old one lost.
constexpr std::string_view kNoteMayHoldOld = "old-tree";

bool isStageName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

bool exists(const std::string& path) {
  auto st = lstatEntry(path);
  return st && st->exists;
}

}  // namespace

Result<StageDir> StageDir::create(std::string_view parent, std::string_view prefix) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string path = joinPath(parent, std::string(prefix) + std::to_string(randomU32()));
    // The lock comes first: a stage folder never exists unowned.
    auto lock = OwnerLock::create(path + std::string(kStageLockSuffix));
    if (!lock) return lock.error();
    if (!*lock) continue;
    if (auto made = createDir(path, 0700); !made) {
      const bool taken = exists(path);
      (void)(*lock)->remove();
      if (taken) continue;
      return made.error();
    }
    return StageDir(std::move(path), std::move(**lock));
  }
  return Error("mkdir " + std::string(parent) + ": too many existing stage folders");
}

StageDir::StageDir(StageDir&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)), gone_(other.gone_), kept_(other.kept_) {}

StageDir::~StageDir() {
  if (!lock_.held()) return;
  if (kept_) {
    lock_.release();
    return;
  }
  // A folder that cannot be removed keeps its lock file, unheld: the next
  // installation tries again.
  if (!gone_ && !removeAll(path_)) {
    lock_.release();
    return;
  }
  (void)lock_.remove();
}

Status StageDir::markMayHoldOldTree() { return lock_.setNote(kNoteMayHoldOld); }

void StageDir::clearOldTreeMark() { (void)lock_.setNote(""); }

void removeAbandonedStages(std::string_view parent, std::string_view prefix) {
  auto entries = listDir(parent);
  if (!entries) return;
  for (const auto& e : *entries) {
    // Stages are judged through their locks.
    std::string_view name = e.name;
    if (!name.ends_with(kStageLockSuffix)) continue;
    std::string_view stem = name.substr(0, name.size() - kStageLockSuffix.size());
    if (!isStageName(stem, prefix)) continue;
    auto lock = OwnerLock::tryTake(joinPath(parent, name));
    if (!lock || !*lock) continue;  // its owner is alive (or it is gone already)
    const std::string stage = joinPath(parent, stem);
    if (exists(stage)) {
      auto note = (*lock)->note();
      if (!note || *note == kNoteMayHoldOld) continue;
      if (!removeAll(stage)) continue;
    }
    (void)(*lock)->remove();
  }
}

SwapResult swapStageIn(StageDir& stage, std::string_view target, std::string_view backup) {
  SwapResult out;
  auto st = lstatEntry(target);
  if (!st) {
    out.status = st.error();
    return out;
  }
  const std::string parent = parentPath(target);
  const std::string& staged = stage.path_;
  if (!st->exists) {
    out.status = renameReplace(staged, target);
    if (out.status) {
      stage.gone_ = true;
      (void)syncDir(parent);
    }
    return out;
  }

  if (auto s = stage.markMayHoldOldTree(); !s) {
    out.status = s;
    return out;
  }
  auto swapped = exchangePaths(staged, target);
  if (!swapped || !*swapped) stage.clearOldTreeMark();
  if (!swapped) {
    out.status = swapped.error();
    return out;
  }
  if (*swapped) {
    // The stage's name now holds the old tree.
    auto moved = renameReplace(staged, backup);
    if (moved) {
      stage.gone_ = true;
      (void)syncDir(parent);
      return out;
    }
    out.status = moved;
    auto back = exchangePaths(staged, target);
    if (back && *back) {
      stage.clearOldTreeMark();
      return out;
    }
    stage.kept_ = true;
    out.oldTreeAt = staged;
    out.restoreError = back ? Error("rename " + staged + " " + std::string(target) + ": not supported") : back.error();
    return out;
  }

  // No atomic exchange here: the two renames. Between them the old tree is
  // already at backup, which nothing ever removes.
  if (auto s = renameReplace(target, backup); !s) {
    out.status = s;
    return out;
  }
  out.status = renameReplace(staged, target);
  if (out.status) {
    stage.gone_ = true;
    (void)syncDir(parent);
    return out;
  }
  if (auto restored = renameReplace(backup, target); !restored) {
    out.oldTreeAt = std::string(backup);
    out.restoreError = restored.error();
  }
  return out;
}

}  // namespace ovk::platform
