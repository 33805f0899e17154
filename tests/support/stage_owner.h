// A second process owning a stage, as another launcher's installation does:
// it makes the stage, does its work in it, says where it is and waits to be
// killed, leaving whatever it made behind as a killed launcher would.
#pragma once
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "child_process.h"
#include "platform/paths.h"
#include "platform/stage.h"
#include "temp_dir.h"

namespace ovk::test {

class StageOwner {
 public:
  // What the owner does in its stage before it waits.
  enum class Work {
    Nothing,
    Fill,         // writes "half" into partial/deep/f, as an installation half done
    FillAndMark,  // the same, then marks the stage as maybe holding the old tree
  };
  static constexpr std::string_view kPartialFile = "partial/deep/f";

  StageOwner(const std::string& dir, std::string_view prefix, Work work = Work::Nothing) {
    auto child = Child::start(kRole, {dir, std::string(prefix), std::to_string(static_cast<int>(work))});
    if (!child) {
      path_ = "error: " + child.error().message;
      return;
    }
    owner_.emplace(std::move(*child));
    path_ = owner_->readLine().value_or("error: the owner ended before it said where its stage is");
  }
  StageOwner(const StageOwner&) = delete;
  StageOwner& operator=(const StageOwner&) = delete;

  // The stage's path, or "error: ..." when it could not be made.
  const std::string& path() const { return path_; }
  // Ends the owner the way a crash or a forced kill does: no clean-up runs.
  void kill() {
    if (owner_) owner_->kill();
  }

 private:
  static void ownerMain(const std::vector<std::string>& args, ToParent& parent) {
    auto stage = platform::StageDir::create(args.at(0), args.at(1));
    std::string said = stage ? stage->path() : "error: " + stage.error().message;
    const auto work = static_cast<Work>(std::stoi(args.at(2)));
    if (stage && work != Work::Nothing) writeFile(platform::joinPath(stage->path(), kPartialFile), "half");
    if (stage && work == Work::FillAndMark && !stage->markMayHoldOldTree()) std::_Exit(4);
    if (!parent.send(said + "\n")) std::_Exit(3);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  inline static const ChildRole kRole{"stage-owner", &StageOwner::ownerMain};

  std::optional<Child> owner_;
  std::string path_;
};

}  // namespace ovk::test
