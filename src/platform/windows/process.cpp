// Child processes on Windows: CreateProcessW, the start-up window hidden for
// the programs whose output is captured (through a pipe of our own), and a
// job object so that a time limit ends the program together with whatever it
// started.
#include "platform/process.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/windows/win32.h"
#include "platform/winexplorer.h"

namespace ovk::platform {

using win::InheritList;
using win::UniqueHandle;

namespace {

// The script host asks the desktop's Explorer to open FiveM and ends; more
// than this means it hangs.
constexpr std::chrono::milliseconds kLaunchLimit{15000};
// After a kill the program is gone within moments; this only bounds a wait
// that the system would otherwise keep for ever.
constexpr DWORD kAfterKillWait = 5000;

constexpr std::string_view kNoSystemRoot = "SystemRoot tidak tersedia.";

bool hasExtension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot + 1 < name.size();
}

bool isExecutableFile(const std::string& path) {
  DWORD attrs = ::GetFileAttributesW(win::widePath(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

struct Child {
  UniqueHandle process;
  UniqueHandle thread;
};

// How a started program's first window shows.
enum class Window {
  Hidden,  // a helper whose output we capture: no window ever flashes up
  Shown,   // what the player asked to see (Explorer): as the program chooses
};

// Starts argv; stdIn/stdOut are inheritable handles for the child's standard
// handles (stdOut also for standard error), or null for none.
Result<Child> spawn(const std::vector<std::string>& argvIn, std::string_view workDir, DWORD flags, HANDLE stdIn,
                    HANDLE stdOut, Window window) {
  if (argvIn.empty()) return Error("exec: no program");
  std::string program = findOnPath(argvIn[0]);
  if (program.empty()) return win::sysError("exec", argvIn[0], ERROR_FILE_NOT_FOUND);
  std::vector<std::string> argv = argvIn;
  argv[0] = program;
  std::wstring commandLine = win::toWide(win::commandLine(argv));
  std::wstring application = win::widePath(program);
  std::wstring dir = win::toWide(workDir);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  if (window == Window::Hidden) {
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  std::vector<HANDLE> inherited;
  if (stdIn && stdOut) {
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = stdIn;
    si.StartupInfo.hStdOutput = stdOut;
    si.StartupInfo.hStdError = stdOut;
    inherited = {stdIn, stdOut};
  }
  InheritList list(inherited);
  if (list.get()) {
    si.lpAttributeList = list.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                        flags | CREATE_UNICODE_ENVIRONMENT, nullptr, dir.empty() ? nullptr : dir.c_str(),
                        &si.StartupInfo, &pi)) {
    return win::lastError("exec", program);
  }
  return Child{UniqueHandle(pi.hProcess), UniqueHandle(pi.hThread)};
}

// A pipe whose read end we wait on with a deadline (overlapped), and whose
// write end the child inherits.
struct OutputPipe {
  UniqueHandle read;
  UniqueHandle write;
};

Result<OutputPipe> outputPipe() {
  static std::atomic<unsigned> serial{0};
  std::wstring name = L"\\\\.\\pipe\\ovk-run-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial++) + L"-" + std::to_wstring(randomU32());
  UniqueHandle read(::CreateNamedPipeW(name.c_str(),
                                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr));
  if (!read) return win::lastError("pipe", win::toUtf8(name));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle write(
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!write) return win::lastError("pipe", win::toUtf8(name));
  return OutputPipe{std::move(read), std::move(write)};
}

// Reads the pipe as data arrives, without ever blocking the caller past its
// deadline.
class PipeReader {
 public:
  PipeReader(HANDLE pipe, std::string& out)
      : pipe_(pipe), out_(out), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    ov_.hEvent = event_.get();
  }
  ~PipeReader() {
    if (pending_) {
      DWORD n = 0;
      ::CancelIoEx(pipe_, &ov_);
      ::GetOverlappedResult(pipe_, &ov_, &n, TRUE);
    }
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool ok() const { return event_.get() != nullptr; }
  bool ended() const { return ended_; }
  HANDLE event() const { return event_.get(); }

  // Starts reads until one is left waiting for data or the pipe ends.
  void next() {
    while (!ended_) {
      ::ResetEvent(event_.get());
      DWORD n = 0;
      if (::ReadFile(pipe_, buf_, sizeof buf_, &n, &ov_)) {
        out_.append(buf_, n);
        continue;
      }
      if (::GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
        return;
      }
      // ERROR_BROKEN_PIPE: every writer has gone. Any other failure ends the
      // output too; the run's outcome still comes from the process.
      ended_ = true;
    }
  }

  // The read the event announced has finished.
  void completed() {
    pending_ = false;
    DWORD n = 0;
    if (!::GetOverlappedResult(pipe_, &ov_, &n, FALSE)) {
      ended_ = true;
      return;
    }
    out_.append(buf_, n);
    next();
  }

 private:
  HANDLE pipe_;
  std::string& out_;
  UniqueHandle event_;
  OVERLAPPED ov_{};
  char buf_[8192];
  bool pending_ = false;
  bool ended_ = false;
};

class WindowsProcessRunner final : public ProcessRunner {
 public:
  Result<std::string> processList() override {
    std::string root = getEnv("SystemRoot");
    if (root.empty()) return Error(kNoSystemRoot);
    auto out = run({joinPath(root, "System32", "tasklist.exe"), "/FO", "CSV", "/NH"}, kProcessListLimit);
    if (!out) return out.error();
    if (std::string failure = runFailure(*out, kProcessListLimit); !failure.empty()) {
      return Error(failure, out->timedOut ? ErrorKind::Timeout : ErrorKind::Generic);
    }
    // A console program without a console writes in the OEM code page.
    return win::oemToUtf8(out->output);
  }

  Result<RunOutput> run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override {
    if (argv.empty()) return Error("run: no program");
    auto pipe = outputPipe();
    if (!pipe) return pipe.error();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle nul(
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!nul) return win::lastError("open", "NUL");
    // The job holds the program and everything it starts, so that a timeout
    // ends them all; started suspended so that nothing runs outside it.
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return win::lastError("job", argv[0]);
    auto child = spawn(argv, {}, CREATE_NO_WINDOW | CREATE_SUSPENDED, nul.get(), pipe->write.get(), Window::Hidden);
    if (!child) return child.error();
    // Only the child keeps a write end now: its end is the output's end.
    pipe->write.reset();
    nul.reset();
    // A system that refuses nested jobs leaves the program outside ours;
    // the limit then ends the program alone.
    const bool inJob = ::AssignProcessToJobObject(job.get(), child->process.get());
    ::ResumeThread(child->thread.get());
    child->thread.reset();

    RunOutput out;
    PipeReader reader(pipe->read.get(), out.output);
    if (!reader.ok()) {
      kill(job.get(), inJob, child->process.get());
      return win::lastError("event", argv[0]);
    }
    reader.next();
    // A program may close its output and still go on, or leave a child that
    // holds the output: the limit holds until both have ended.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool exited = false;
    while (!(exited && reader.ended())) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        out.timedOut = true;
        break;
      }
      HANDLE waits[2];
      DWORD count = 0;
      if (!reader.ended()) waits[count++] = reader.event();
      if (!exited) waits[count++] = child->process.get();
      DWORD r = ::WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(left.count()));
      if (r == WAIT_TIMEOUT) {
        out.timedOut = true;
        break;
      }
      if (r >= WAIT_OBJECT_0 + count) {
        kill(job.get(), inJob, child->process.get());
        return win::lastError("wait", argv[0]);
      }
      if (waits[r - WAIT_OBJECT_0] == child->process.get()) {
        exited = true;
      } else {
        reader.completed();
      }
    }
    if (out.timedOut) {
      // Killed for time is the outcome, whatever the program's status says.
      kill(job.get(), inJob, child->process.get());
    }
    if (::WaitForSingleObject(child->process.get(), kAfterKillWait) != WAIT_OBJECT_0) {
      return Error("wait " + argv[0] + ": the program did not end");
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(child->process.get(), &code)) return win::lastError("wait", argv[0]);
    out.exitStatus = static_cast<int>(code);
    return out;
  }

  // Started on its own: no console of ours, no handle of ours, outside any
  // job we are in where the system allows it, and nothing waits for it (its
  // handles are let go at once).
  Status startDetached(const std::vector<std::string>& argv, std::string_view workDir) override {
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    // Shown: a detached start is something to see (Explorer opening the
    // folder); hidden, "Tampilkan" could open no window at all.
    auto child = spawn(argv, workDir, flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, Window::Shown);
    // A job that allows no breakaway refuses the flag itself; any other
    // failure comes back the same without it.
    if (!child) child = spawn(argv, workDir, flags, nullptr, nullptr, Window::Shown);
    if (!child) return child.error();
    return {};
  }

  // The desktop's own Explorer opens the program (the encoded script says
  // how), so that it is Explorer's child and not ours; Windows PowerShell
  // runs the script and ends.
  Status openProgram(const ProgramLaunch& launch) override {
    std::string root = getEnv("SystemRoot");
    if (root.empty()) return Error(kNoSystemRoot);
    const std::string host = joinPath(root, "System32", "WindowsPowerShell", "v1.0", "powershell.exe");
    auto out = run({host, "-NoProfile", "-NonInteractive", "-EncodedCommand", launch.desktopScript}, kLaunchLimit);
    if (!out) return out.error();
    std::string failure = runFailure(*out, kLaunchLimit);
    if (failure.empty()) return {};
    // PowerShell's own words (a script error: no desktop window, ShellExecute
    // refused) say more than its status; both go to the player.
    const std::string output = win::oemToUtf8(out->output);
    const std::string said(trim(output, " \t\r\n\v\f"));
    return Error(said.empty() ? failure : failure + ": " + said,
                 out->timedOut ? ErrorKind::Timeout : ErrorKind::Generic);
  }

 private:
  static void kill(HANDLE job, bool inJob, HANDLE process) {
    if (inJob) {
      ::TerminateJobObject(job, 1);
    } else {
      ::TerminateProcess(process, 1);
    }
  }
};

}  // namespace

std::shared_ptr<ProcessRunner> systemProcessRunner() { return std::make_shared<WindowsProcessRunner>(); }

std::string findOnPath(std::string_view name) {
  if (name.empty()) return {};
  if (name.find_first_of("\\/:") != std::string_view::npos) return std::string(name);
  // Only what CreateProcessW itself runs counts: programs, not scripts.
  std::vector<std::string> names{std::string(name)};
  if (!hasExtension(name)) {
    std::string exts = getEnv("PATHEXT");
    if (exts.empty()) exts = ".COM;.EXE";
    for (std::string_view ext : splitList(exts, ';')) {
      if (equalsIgnoringCase(ext, ".exe") || equalsIgnoringCase(ext, ".com")) {
        names.push_back(std::string(name) + lowerASCII(ext));
      }
    }
  }
  // The current folder is not searched: a program planted there must never
  // stand in for a system one.
  const std::string path = getEnv("PATH");
  for (std::string_view dir : splitList(path, ';')) {
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    for (const auto& n : names) {
      std::string candidate = joinPath(dir, n);
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return {};
}

}  // namespace ovk::platform
