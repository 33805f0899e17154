// What the Windows tests share: a variable set for one test, links
// made the way the running system can make them, and waiting for a file.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/windows/win32.h"

namespace ovk::test {

// Sets a variable of this process for the test's lifetime; what it was comes
// back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    std::wstring wname = platform::win::toWide(name_);
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n > 0) old_ = platform::getEnv(name_);
    ::SetEnvironmentVariableW(wname.c_str(), value ? platform::win::toWide(*value).c_str() : nullptr);
  }
  ~ScopedEnv() {
    std::wstring wname = platform::win::toWide(name_);
    ::SetEnvironmentVariableW(wname.c_str(), old_ ? platform::win::toWide(*old_).c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A program built beside this test program (the build puts every program
// in one folder).
inline std::string besideThisProgram(std::string_view name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return platform::joinPath(platform::parentPath(platform::win::toUtf8(self)), name);
}

// Wine's version, or nothing on Windows itself.
inline std::optional<std::string> wineVersion() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  using Fn = const char*(__cdecl*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
  if (!fn) return std::nullopt;
  return std::string(fn());
}

// The Unix path Wine maps a Windows path to; empty outside Wine.
inline std::string unixPathOf(const std::string& path) {
  HMODULE k32 = ::GetModuleHandleW(L"kernel32.dll");
  using Fn = char*(__cdecl*)(LPCWSTR);
  auto fn =
      k32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(k32, "wine_get_unix_file_name"))) : nullptr;
  if (!fn) return {};
  char* unix = fn(platform::win::toWide(path).c_str());
  if (!unix) return {};
  std::string out(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return out;
}

// How a link to a folder was made, which decides what it shows as.
enum class LinkKind { None, Symlink, UnixLink };

// Runs a Unix program under Wine. Wine starts one but hands back no process
// to wait on, so the caller looks for the effect until it is there.
inline bool startUnixProgram(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring cmd = program;
  for (const auto& a : args) cmd += L" \"" + platform::win::toWide(a) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring image = L"Z:" + program;
  if (!::CreateProcessW(image.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  if (pi.hThread) ::CloseHandle(pi.hThread);
  if (pi.hProcess) ::CloseHandle(pi.hProcess);
  return true;
}

inline bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A link at `link` to the folder `target`: a Windows symbolic link where the
// system makes one (Windows in developer mode or as administrator); under
// Wine, whose CreateSymbolicLinkW makes nothing, a Unix symbolic link made
// with /bin/ln, which Wine shows with the reparse-point attribute. None when
// neither works.
inline LinkKind makeFolderLink(const std::string& link, const std::string& target) {
  const std::wstring wl = platform::win::toWide(link), wt = platform::win::toWide(target);
  if (::CreateSymbolicLinkW(wl.c_str(), wt.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    auto st = platform::lstatEntry(link);
    if (st && st->exists && st->isReparsePoint) return LinkKind::Symlink;
  }
  const std::string unixLink = unixPathOf(link), unixTarget = unixPathOf(target);
  if (unixLink.empty() || unixTarget.empty()) return LinkKind::None;
  if (!startUnixProgram(L"/bin/ln", {"-s", unixTarget, unixLink})) return LinkKind::None;
  if (!waitUntil([&] {
        auto st = platform::lstatEntry(link);
        return st && st->exists;
      })) {
    return LinkKind::None;
  }
  auto st = platform::lstatEntry(link);
  return st && st->isReparsePoint ? LinkKind::UnixLink : LinkKind::None;
}

// Wine removes a Unix link to a folder through no Windows call (it takes the
// link for the folder, which is not empty); the test removes it the Unix way.
inline void removeUnixLink(const std::string& link) {
  const std::string unixLink = unixPathOf(link);
  if (unixLink.empty() || !startUnixProgram(L"/bin/rm", {"-f", unixLink})) return;
  waitUntil([&] {
    auto st = platform::lstatEntry(link);
    return st && !st->exists;
  });
}

// The same for a file; Wine shows a Unix link to a file as the file itself,
// so there only a Windows symbolic link counts.
inline bool makeFileLink(const std::string& link, const std::string& target) {
  const std::wstring wl = platform::win::toWide(link), wt = platform::win::toWide(target);
  if (!::CreateSymbolicLinkW(wl.c_str(), wt.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return false;
  auto st = platform::lstatEntry(link);
  return st && st->exists && st->isSymlink;
}

// The file's content once it exists (a program started detached writes it),
// within a limit; nothing when it never came.
inline std::optional<std::string> waitForFile(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto r = platform::readFile(path)) return *r;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Copies a program under another name (FiveM.exe, explorer.exe, the
// stand-ins under a test SystemRoot), making the folders on the way.
inline void installProgram(const std::string& from, const std::string& to) {
  ASSERT_TRUE(platform::makeDirs(platform::parentPath(to)).ok());
  ASSERT_TRUE(::CopyFileW(platform::win::toWide(from).c_str(), platform::win::toWide(to).c_str(), FALSE))
      << from << " -> " << to << ": " << platform::win::systemMessage(::GetLastError());
}

// A program started by the test itself with the given argument text, ended
// when the object goes.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::string& args) {
    const std::wstring image = platform::win::toWide(program);
    std::wstring cmd = L"\"" + image + L"\" " + platform::win::toWide(args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(image.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                         &pi)) {
      ::CloseHandle(pi.hThread);
      process_.reset(pi.hProcess);
    }
  }
  ~StartedProgram() { stop(); }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool ok() const { return static_cast<bool>(process_); }
  void stop() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 0);
    ::WaitForSingleObject(process_.get(), 5000);
    process_.reset();
  }

 private:
  platform::win::UniqueHandle process_;
};

}  // namespace ovk::test
