/*
 * Starts a child program with redirected output and a changed environment, written once for
 * Windows and once for POSIX behind one class. start hands back an object holding the process and,
 * unless output goes to a file, the read end of a pipe that readLine drains through buffered_.
 * running, wait and kill record the exit code in end_; once it is set, later calls answer from it
 * and leave the process alone. Waiting reads nothing from the pipe, so a child that fills it stays
 * blocked until readLine makes room. The destructor ends a child still running before it closes
 * what is left.
 */
#include "program_process.h"

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

#ifdef _WIN32
#include "platform/windows/win32.h"
#include "platform/winexplorer.h"
#include "win_job.h"
#include "win_support.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace ovk::test {

// The source is left with -1 everywhere, which finish and the destructor take as nothing to end or
// close. Otherwise the temporary that start returns from would kill the child it has just handed
// over.
ProgramProcess::ProgramProcess(ProgramProcess&& o) noexcept
    : process_(o.process_),
      job_(o.job_),
      stdout_(o.stdout_),
      id_(o.id_),
      end_(o.end_),
      buffered_(std::move(o.buffered_)) {
  o.process_ = o.job_ = o.stdout_ = -1;
}

ProgramExit ProgramProcess::kill() { return finish(true); }
ProgramExit ProgramProcess::wait() { return finish(false); }

// Serves lines already buffered before it reads again: a chunk "a\r\nb\n" gives "a", and the next
// call gives "b" without a read. A last piece with no newline stays in buffered_ and is not
// returned.
std::optional<std::string> ProgramProcess::readLine() {
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[512];
#ifdef _WIN32
    DWORD n = 0;
    // A read from a pipe whose write ends are all closed fails on Windows, so a failed read counts
    // as the end of the output, as zero bytes do.
    if (stdout_ == -1 || !::ReadFile(reinterpret_cast<HANDLE>(stdout_), chunk, sizeof chunk, &n, nullptr) || n == 0)
      return std::nullopt;
#else
    // With output sent to a file stdout_ is -1, which is treated as an immediate end.
    ssize_t n = stdout_ == -1 ? 0 : ::read(static_cast<int>(stdout_), chunk, sizeof chunk);
    // A signal that interrupts the read is not the end of the output, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
#endif
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

#ifdef _WIN32

namespace {

namespace win = platform::win;

// The exit code of a program kill() ended; none of ours uses it.
constexpr UINT kKilledCode = 0x6B1D;

std::wstring upper(std::wstring s) {
  ::CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// This process's environment with the test's changes; Windows compares
// variable names without regard to letter case.
std::wstring environmentBlock(const std::map<std::string, std::string>& changes) {
  // The upper-case key makes a change to "Path" replace an inherited "PATH", while the stored
  // entry keeps its own spelling. The map also yields the entries sorted by name, the order
  // Windows expects in a block.
  std::map<std::wstring, std::wstring> vars;  // upper-case name -> "Name=value"
  if (wchar_t* env = ::GetEnvironmentStringsW()) {
    // The strings lie one after another, each with its own terminator; an empty one marks the end.
    for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
      std::wstring_view entry(p);
      // "=C:=C:\dir" entries start with the '='.
      auto eq = entry.find(L'=', 1);
      if (eq == std::wstring_view::npos) continue;
      vars[upper(std::wstring(entry.substr(0, eq)))] = std::wstring(entry);
    }
    ::FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : changes) {
    const std::wstring wide = win::toWide(name);
    if (value.empty())
      vars.erase(upper(wide));
    else
      vars[upper(wide)] = wide + L"=" + win::toWide(value);
  }
  // Every entry ends in a null and one more closes the block: A=1 and B=2 become "A=1\0B=2\0\0".
  std::wstring block;
  for (const auto& [key, entry] : vars) {
    block += entry;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

Error lastError(std::string_view what) {
  return Error(std::string(what) + ": " + win::systemMessage(::GetLastError()));
}

// The handle is inheritable because the child writes through it, and it shares everything so that
// the test can read or remove the file while the child has it open. An existing file is emptied.
win::UniqueHandle outputFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return win::UniqueHandle(::CreateFileW(win::widePath(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The test's own error handle need not be inheritable, so the child gets a duplicate that is;
// closing the duplicate leaves the original open. Without a usable handle the result is empty and
// start falls back to NUL.
win::UniqueHandle inheritableCopy(HANDLE h) {
  HANDLE copy = nullptr;
  if (!h || h == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return win::UniqueHandle();
  }
  return win::UniqueHandle(copy);
}

// The call returns the number of attached processes even when the array is too small for them, so
// one slot is enough; zero means no console.
bool hasConsole() {
  DWORD ids[1];
  return ::GetConsoleProcessList(ids, 1) > 0;
}

}  // namespace

std::string programBesideTests(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos ? name : besideThisProgram(name);
}

Result<ProgramProcess> ProgramProcess::start(const std::string& programName, const ProgramOptions& options) {
  const std::string program = programBesideTests(programName);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  ProgramProcess child;

  win::UniqueHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr));
  win::UniqueHandle out, err;
  if (options.stdoutFile.empty()) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // Both ends are created inheritable; the read end has that taken away again, since only the
    // test reads.
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return lastError("pipe");
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Stored in child right away, so that its destructor closes the read end when a later step
    // fails.
    child.stdout_ = reinterpret_cast<std::intptr_t>(readEnd);
    // out closes the test's copy of the write end when start returns. If that copy stayed open,
    // readLine would wait forever instead of seeing the end.
    out.reset(writeEnd);
  } else {
    out = outputFile(options.stdoutFile);
    if (!out) return lastError("open " + options.stdoutFile);
  }
  if (!options.stderrFile.empty()) {
    err = outputFile(options.stderrFile);
    if (!err) return lastError("open " + options.stderrFile);
  } else {
    err = inheritableCopy(::GetStdHandle(STD_ERROR_HANDLE));
  }
  HANDLE errHandle = err ? err.get() : nul.get();

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::wstring commandLine = win::toWide(win::commandLine(argv));
  std::wstring env = environmentBlock(options.env);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = errHandle;
  std::vector<HANDLE> handles = {nul.get(), out.get()};
  // NUL may already stand in for standard error, and it should not be named twice.
  if (errHandle != nul.get()) handles.push_back(errHandle);
  win::InheritList list(handles);
  // A process group of its own, so that a Ctrl+Break reaches it alone; the
  // test's console when it has one (the event travels only within a
  // console), else none rather than a new window.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  if (!hasConsole()) flags |= CREATE_NO_WINDOW;
  // The flag tells Windows that the larger structure with the attribute list was passed, so the
  // two are set together or not at all.
  if (list.get()) {
    si.lpAttributeList = list.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  // In a job of its own that ends with this process.
  auto started = startInOwnJob(win::widePath(program), commandLine, flags, env.data(), &si.StartupInfo, kKilledCode);
  if (!started) return started.error();
  child.id_ = started->id;
  // release() passes ownership of the handles to child, whose destructor closes them.
  child.process_ = reinterpret_cast<std::intptr_t>(started->process.release());
  child.job_ = reinterpret_cast<std::intptr_t>(started->job.release());
  return child;
}

bool ProgramProcess::running() {
  if (end_ || process_ == -1) return false;
  // A zero timeout only asks; any answer but WAIT_TIMEOUT goes to finish, which records the exit
  // code.
  if (::WaitForSingleObject(reinterpret_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT) return true;
  (void)finish(false);
  return false;
}

bool ProgramProcess::stop() { return !end_ && process_ != -1 && ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_); }

// A program ended by kill reports -1 here, as one ended by a signal does on POSIX. An object that
// holds no process gives -1 too.
ProgramExit ProgramProcess::finish(bool kill) {
  if (end_ || process_ == -1) return end_.value_or(-1);
  const JobEnd end = waitForEnd(reinterpret_cast<HANDLE>(process_), kill, kKilledCode);
  end_ = end.killed ? -1 : static_cast<int>(end.code);
  return *end_;
}

ProgramProcess::~ProgramProcess() {
  (void)finish(true);
  for (std::intptr_t h : {process_, job_, stdout_}) {
    if (h != -1) ::CloseHandle(reinterpret_cast<HANDLE>(h));
  }
}

#else

// readlink writes no terminator, so the string is cut to the returned length. If the link can't be
// read the bare name is returned, and posix_spawn then takes it relative to the current folder,
// without searching PATH.
std::string programBesideTests(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string self(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return name;
  self.resize(static_cast<std::size_t>(n));
  return platform::joinPath(platform::parentPath(self), name);
}

Result<ProgramProcess> ProgramProcess::start(const std::string& programName, const ProgramOptions& options) {
  const std::string program = programBesideTests(programName);
  // Built before the start: nothing but the spawn runs in the child.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    // Variables the test names are left out here whether it replaces or removes them: with {A: "",
    // B: "2"} both inherited ones go, and only "B=2" is added below.
    if (eq != std::string_view::npos && options.env.contains(std::string(entry.substr(0, eq)))) continue;
    vars.emplace_back(entry);
  }
  for (const auto& [name, value] : options.env) {
    if (!value.empty()) vars.push_back(name + "=" + value);
  }
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  // These pointers lead into args and vars, so neither may change before the spawn. Both arrays
  // must end with a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (options.stdoutFile.empty()) {
    // Both ends close by themselves when the child's program starts; the copy made onto standard
    // output does not carry the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return Error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    // The child opens the file during the spawn, so the test holds no descriptor for it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (!options.stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closed whether or not the start worked: while the test held a write end, readLine would never
  // see the end of the output.
  if (pipeFds[1] != -1) ::close(pipeFds[1]);
  // posix_spawn returns the error number itself and need not set errno.
  if (rc != 0) {
    if (pipeFds[0] != -1) ::close(pipeFds[0]);
    return Error("start " + program + ": " + std::strerror(rc));
  }
  ProgramProcess child;
  child.process_ = pid;
  child.stdout_ = pipeFds[0];
  return child;
}

namespace {

ProgramExit exitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

bool ProgramProcess::running() {
  if (end_ || process_ == -1) return false;
  int status = 0;
  // Zero means still running. Otherwise this call has reaped the child and its status can't be
  // fetched again, so it is recorded at once.
  if (::waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == 0) return true;
  end_ = exitOf(status);
  return false;
}

// Once the child is reaped its pid may belong to another process, so nothing is sent after end_ is
// set.
bool ProgramProcess::stop() { return !end_ && process_ != -1 && ::kill(static_cast<pid_t>(process_), SIGTERM) == 0; }

ProgramExit ProgramProcess::finish(bool kill) {
  if (end_ || process_ == -1) return end_.value_or(-1);
  const auto pid = static_cast<pid_t>(process_);
  // SIGKILL does nothing to a child that has already ended: one that exited with 3 before kill()
  // still reports 3.
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end_ = exitOf(status);
  return *end_;
}

// finish also reaps the child, so no zombie is left behind.
ProgramProcess::~ProgramProcess() {
  (void)finish(true);
  if (stdout_ != -1) ::close(static_cast<int>(stdout_));
}

#endif

}  // namespace ovk::test
