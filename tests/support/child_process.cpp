/*
 * Keeps a table of named roles and runs one of them in a second process, whose lines come back
 * over a pipe. ChildRole objects fill the table as they are constructed, and both systems end up
 * in runRole, which never returns. The POSIX half calls it straight after fork; the Windows half
 * passes role name, arguments and pipe handle through environment variables to a new run of the
 * same executable. There, kRoleRegistered finds them and registers the test that calls it.
 * Child::kill, Child::wait and the destructor share finish, which stores the first result in end_.
 */
#include "child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#ifdef _WIN32
#include <gtest/gtest.h>

#include "platform/windows/win32.h"
#include "win_job.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace ovk::test {

namespace {

// A function-local static, so the table exists by the time a ChildRole in another source file is
// constructed, whatever the order of static initialisation.
std::map<std::string, ChildMain>& roles() {
  static std::map<std::string, ChildMain> all;
  return all;
}

[[noreturn]] void runRole(ChildMain main, const std::vector<std::string>& args, std::intptr_t toParent) {
  ToParent parent(toParent);
  main(args, parent);
  // std::_Exit need not flush stdio buffers, so output the role left there could be lost without
  // this. It also skips exit handlers and static destructors.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

ChildRole::ChildRole(std::string name, ChildMain main) : name_(std::move(name)) {
  // emplace keeps the first entry and reports false for a name already present.
  if (!roles().emplace(name_, main).second) {
    std::fprintf(stderr, "child role %s defined twice\n", name_.c_str());
    std::abort();
  }
}

Child::Child(Child&& o) noexcept
    : process_(o.process_), job_(o.job_), fromChild_(o.fromChild_), end_(std::move(o.end_)) {
  // -1 means nothing is owned. Without this reset the moved-from object's destructor would kill
  // the child and close handles that now belong to the new object.
  o.process_ = o.job_ = o.fromChild_ = -1;
}

ChildEnd Child::kill() { return finish(true); }
ChildEnd Child::wait() { return finish(false); }

std::optional<std::string> Child::readLine() {
  std::string line;
  for (;;) {
    // One byte per read, so nothing after the '\n' is taken from the pipe and lost to the next
    // call. If the child sends "a\nb" and ends, the first call gives "a" and the second gives
    // nothing; the unfinished "b" is dropped.
    char c;
#ifdef _WIN32
    DWORD n = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(fromChild_), &c, 1, &n, nullptr) || n != 1) return std::nullopt;
#else
    if (::read(static_cast<int>(fromChild_), &c, 1) != 1) return std::nullopt;
#endif
    if (c == '\n') return line;
    line += c;
  }
}

#ifdef _WIN32

namespace {

// The exit code a killed child ends with; no role uses it.
constexpr UINT kKilledCode = 0x6B1D;
constexpr wchar_t kRoleVar[] = L"OVK_TEST_CHILD_ROLE";
constexpr wchar_t kPipeVar[] = L"OVK_TEST_CHILD_PIPE";
constexpr wchar_t kArgCountVar[] = L"OVK_TEST_CHILD_ARGS";
constexpr std::wstring_view kVarPrefix = L"OVK_TEST_CHILD_";

std::optional<std::wstring> envVar(const std::wstring& name) {
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it. A value of "12" gives 3, then 2. A variable that is set but
  // empty gives 1, then 0, and so an empty string instead of nullopt.
  DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  n = ::GetEnvironmentVariableW(name.c_str(), v.data(), n);
  v.resize(n);
  return v;
}

std::wstring argVar(std::size_t i) { return std::wstring(kVarPrefix) + L"ARG" + std::to_wstring(i); }

// The role the program was started again for: one test, registered only
// then, runs it (the filter the parent passes selects it alone).
class RoleTest : public testing::Test {
 public:
  void TestBody() override {
    const std::string name = platform::win::toUtf8(*envVar(kRoleVar));
    auto it = roles().find(name);
    if (it == roles().end()) {
      std::fprintf(stderr, "no child role %s in this program\n", name.c_str());
      std::_Exit(120);
    }
    std::vector<std::string> args;
    const auto count = std::stoul(envVar(kArgCountVar).value_or(L"0"));
    for (std::size_t i = 0; i < count; ++i) args.push_back(platform::win::toUtf8(envVar(argVar(i)).value_or(L"")));
    // An inherited handle has the same numeric value in the child, so the number from the
    // environment can be used as it is.
    runRole(it->second, args, static_cast<std::intptr_t>(std::stoll(envVar(kPipeVar).value_or(L"-1"))));
  }
};

// The initialiser runs during static initialisation, before main can start the tests; the constant
// exists only for that effect.
const bool kRoleRegistered = [] {
  if (!envVar(kRoleVar)) return false;
  testing::RegisterTest("OvkChild", "Role", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> testing::Test* { return new RoleTest; });
  return true;
}();

std::wstring selfPath() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // then 520) until the path fits with room to spare.
    if (n < self.size()) {
      self.resize(n);
      return self;
    }
    self.resize(self.size() * 2);
  }
}

// This process's environment without any child variables of its own (when
// it is a child itself), with the given ones added.
std::wstring environmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& add) {
  std::wstring block;
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one, which stops the loop.
    for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
      std::wstring_view entry(p);
      if (entry.starts_with(kVarPrefix)) continue;
      block.append(entry);
      block.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : add) {
    block += name + L"=" + value;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

Error lastError(std::string_view what) {
  return Error(std::string(what) + ": " + platform::win::systemMessage(::GetLastError()));
}

}  // namespace

bool ToParent::send(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(native_), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
      return false;
    bytes.remove_prefix(n);
  }
  return true;
}

Result<Child> Child::start(const ChildRole& role, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return lastError("pipe");
  Child child;
  child.fromChild_ = reinterpret_cast<std::intptr_t>(readEnd);
  // Closes the parent's write end when start returns. While it stayed open, readLine would block
  // after the child's end instead of seeing the pipe close.
  platform::win::UniqueHandle writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // The test framework's own output goes nowhere; what the role writes to
  // stderr shows with the test's.
  platform::win::UniqueHandle nul(::CreateFileW(
      L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  HANDLE err = nullptr;
  HANDLE ownErr = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!ownErr || ownErr == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), ownErr, ::GetCurrentProcess(), &err, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    err = nullptr;
  }
  platform::win::UniqueHandle errCopy(err);

  std::vector<std::pair<std::wstring, std::wstring>> vars = {
      {kRoleVar, platform::win::toWide(role.name())},
      {kPipeVar, std::to_wstring(reinterpret_cast<std::intptr_t>(writeEnd))},
      {kArgCountVar, std::to_wstring(args.size())}};
  for (std::size_t i = 0; i < args.size(); ++i) vars.emplace_back(argVar(i), platform::win::toWide(args[i]));
  std::wstring env = environmentWith(vars);
  const std::wstring self = selfPath();
  std::wstring cmd = L"\"" + self + L"\" --gtest_filter=OvkChild.Role --gtest_color=no";

  // In a job of its own that ends with this process.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.get();
  si.hStdOutput = nul.get();
  si.hStdError = err ? err : nul.get();
  auto started = startInOwnJob(self, cmd, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(), &si, kKilledCode);
  if (!started) return started.error();
  child.process_ = reinterpret_cast<std::intptr_t>(started->process.release());
  child.job_ = reinterpret_cast<std::intptr_t>(started->job.release());
  return child;
}

ChildEnd Child::finish(bool kill) {
  // A second call returns the stored result, so kill after wait still reports how the child first
  // ended. An object without a process gives the default ChildEnd.
  if (end_ || process_ == -1) return end_.value_or(ChildEnd{});
  const JobEnd end = waitForEnd(reinterpret_cast<HANDLE>(process_), kill, kKilledCode);
  end_ = ChildEnd{end.killed, static_cast<int>(end.code)};
  return *end_;
}

Child::~Child() {
  // Must come before the handles are closed, because finish waits on process_.
  finish(true);
  for (std::intptr_t h : {process_, job_, fromChild_}) {
    if (h != -1) ::CloseHandle(reinterpret_cast<HANDLE>(h));
  }
}

#else

bool ToParent::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(native_), bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Result<Child> Child::start(const ChildRole& role, const std::vector<std::string>& args) {
  // Looked up before the fork, so an unknown name throws in the parent.
  const ChildMain main = roles().at(role.name());
  // fds[0] stays with the parent and fds[1] with the child. Each closes the other's end, and read
  // reports the end of the stream only once no write end is open.
  int fds[2];
  if (::pipe(fds) != 0) return Error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Error("fork failed");
  }
  if (pid == 0) {
    ::close(fds[0]);
#ifdef __linux__
    // A test that dies leaves no child behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    runRole(main, args, fds[1]);
  }
  ::close(fds[1]);
  Child child;
  child.process_ = pid;
  child.fromChild_ = fds[0];
  return child;
}

ChildEnd Child::finish(bool kill) {
  if (end_ || process_ == -1) return end_.value_or(ChildEnd{});
  const auto pid = static_cast<pid_t>(process_);
  // An ended child keeps its pid until waitpid collects it, and the end_ check above stops a later
  // call from signalling a pid that may have been reused.
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // killed needs both the request and a death by SIGKILL: a child that exited with 3 just before
  // kill reports {false, 3}. Deaths by signal become 128 plus the signal number, so SIGKILL (9)
  // gives 137.
  end_ = WIFSIGNALED(status) ? ChildEnd{WTERMSIG(status) == SIGKILL && kill, 128 + WTERMSIG(status)}
                             : ChildEnd{false, WEXITSTATUS(status)};
  return *end_;
}

Child::~Child() {
  finish(true);
  if (fromChild_ != -1) ::close(static_cast<int>(fromChild_));
}

#endif

}  // namespace ovk::test
