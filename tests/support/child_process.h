// A second process for a test: the test program itself, playing a role
// defined once at namespace scope (`ChildRole`), started at a chosen moment
// and ended hard at another, as a crash or a forced kill ends a launcher
// (no clean-up of its own runs).
//
// POSIX forks and runs the role in the copy. Windows has no fork: the
// program is started again (CreateProcessW) with a test filter that runs
// nothing but the role, which the environment names together with its
// arguments and the pipe back to the parent; TerminateProcess ends it. Each
// test body therefore exists once, for both systems.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ovk::test {

// The child's end of the pipe to its parent.
class ToParent {
 public:
  explicit ToParent(std::intptr_t native) : native_(native) {}
  // False when the parent no longer reads.
  bool send(std::string_view bytes);

 private:
  std::intptr_t native_;
};

// What a role does with its arguments. It ends the process with
// std::_Exit(code) where it fails; returning ends it with 0.
using ChildMain = void (*)(const std::vector<std::string>& args, ToParent& parent);

// A role, named uniquely within its test program. Define it at namespace
// scope, so that the program started again knows it before any test runs.
class ChildRole {
 public:
  ChildRole(std::string name, ChildMain main);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// How a child ended: killed by Child::kill, or its own exit code.
struct ChildEnd {
  bool killed = false;
  int exitCode = 0;
};

class Child {
 public:
  static Result<Child> start(const ChildRole& role, const std::vector<std::string>& args);

  Child(Child&& o) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  // The next line the child sent, without its '\n'; nothing once the child
  // has ended without one.
  std::optional<std::string> readLine();
  // Ends the child at once when it is still running, then waits for it.
  ChildEnd kill();
  // Waits for the child to end by itself.
  ChildEnd wait();

 private:
  Child() = default;
  ChildEnd finish(bool kill);

  std::intptr_t process_ = -1;  // pid, or the process HANDLE
  std::intptr_t job_ = -1;      // Windows: the job that ends the child with us
  std::intptr_t fromChild_ = -1;
  std::optional<ChildEnd> end_;
};

}  // namespace ovk::test
