/*
 * Detects a running FiveM, finds its program and starts it connected to a gate address.
 * gameLaunchFiveM takes an installation already resolved, so the program and the Wine prefix
 * belong together. It prepares the start in two forms, a program with arguments and an encoded
 * PowerShell script, and hands both to the process runner. A missing program, a bad address or a
 * missing Wine runner ends the launch before anything is started.
 */
#include "game/launch.h"

#include <re2/re2.h>

#include <vector>

#include "game/text.h"
#include "pathguard/safe_path.h"
#include "platform/base64.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace ovk::game {

namespace {

// The opening quote ties the match to the start of a quoted name, and the excluded quotes keep it
// inside that one: "FiveM_x.exe" matches in any letter case, "MyFiveM.exe" does not.
const RE2& processPattern() {
  static const RE2 re(R"re((?i)"FiveM[^"\r\n]*\.exe")re");
  return re;
}

// A host, then an optional port and join code, anchored at both ends so that no space or quote
// gets through. The port is checked by length only: 99999 passes.
const RE2& gatePattern() {
  static const RE2 re(R"re(^[A-Za-z0-9.-]{1,100}(:[0-9]{1,5})?(/join/[A-Za-z0-9]{1,24})?$)re");
  return re;
}

// The folder of a program path written with either kind of separator; a
// volume root keeps its separator ("C:\\", "/").
std::string_view programFolder(std::string_view program) {
  auto pos = program.find_last_of("\\/");
  if (pos == std::string_view::npos) return ".";
  // "C:\FiveM.exe" gives "C:\" because "C:" alone would mean the current folder of that drive;
  // "C:\Games\FiveM.exe" gives "C:\Games".
  if (pos == 0 || (pos == 2 && program[1] == ':')) return program.substr(0, pos + 1);
  return program.substr(0, pos);
}

}  // namespace

bool gameProcessListShowsFiveM(std::string_view processList) {
  return RE2::PartialMatch(processList, processPattern());
}

Result<bool> gameIsFiveMRunning(platform::ProcessRunner& runner) {
  auto list = runner.processList();
  // A failed listing is an error and not "not running", since callers write FiveM's files on a
  // false answer.
  if (!list) return Error::wrap(kMsgProcessCheckFailed, list.error());
  return gameProcessListShowsFiveM(*list);
}

bool gameValidGateAddress(std::string_view address) { return RE2::FullMatch(address, gatePattern()); }

std::string gamePowerShellQuote(std::string_view value) {
  // PowerShell also accepts these typographic quotes as single quotes, so each is doubled like the
  // plain one: a'b becomes 'a''b'.
  static constexpr std::string_view kQuotes[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};
  std::string out = "'";
  std::size_t i = 0;
  while (i < value.size()) {
    bool quoted = false;
    for (auto q : kQuotes) {
      if (value.substr(i, q.size()) == q) {
        out.append(q).append(q);
        i += q.size();
        quoted = true;
        break;
      }
    }
    if (!quoted) out += value[i++];
  }
  out += '\'';
  return out;
}

Result<std::string> gameLaunchScript(std::string_view program, std::string_view gateAddress) {
  if (!gameValidGateAddress(gateAddress)) return Error(kMsgBadGateAddress);
  std::string connect = std::string(kConnectPrefix) + std::string(gateAddress);
  std::string_view folder = programFolder(program);
  // With Stop, a failing step ends the script instead of running on. ShellExecute is called on the
  // Explorer desktop's own shell object, so Explorer starts the program, not this process.
  std::string script =
      "$ErrorActionPreference = 'Stop'; $shellWindows = (New-Object -ComObject Shell.Application).Windows(); "
      "$desktopHandle = 0; $desktop = $shellWindows.FindWindowSW(0, 0, 8, [ref]$desktopHandle, 1); "
      "if (!$desktop) { throw 'Desktop Windows Explorer tidak tersedia.' }; "
      "$desktopShell = $desktop.Document.Application; $desktopShell.ShellExecute(";
  script += gamePowerShellQuote(program);
  script += ", ";
  script += gamePowerShellQuote(connect);
  script += ", ";
  script += gamePowerShellQuote(folder);
  script += ", 'open', 1)";
  return script;
}

// Low byte first, so "A" becomes the bytes 41 00: Base64 of UTF-16LE is the form PowerShell takes
// as an encoded command.
std::string gameEncodeScript(std::string_view script) {
  std::u16string units = utf16Units(script);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>((u >> 8) & 0xFF);
  }
  return platform::base64Encode(bytes);
}

std::string gameFindFiveMExe(std::string_view appDir, std::string_view localAppData) {
  std::vector<std::string> candidates;
  if (!appDir.empty()) {
    // The order is the preference: beside FiveM.app, inside it, then the default place under
    // LOCALAPPDATA. The first regular file with an accepted path wins.
    candidates.push_back(platform::joinPath(appDir, "..", "FiveM.exe"));
    candidates.push_back(platform::joinPath(appDir, "FiveM.exe"));
  }
  if (!localAppData.empty()) candidates.push_back(platform::joinPath(localAppData, "FiveM", "FiveM.exe"));
  for (const auto& c : candidates) {
    if (pathguard::gameSafePath(c) && pathguard::gameRegularFile(c)) return c;
  }
  return {};
}

Status gameLaunchFiveM(platform::ProcessRunner& runner, const FiveMInstallation& fivem, std::string_view gateAddress) {
  const std::string& program = fivem.program;
  if (program.empty()) return Error(kMsgNoFiveMExe);
  // This also checks the address, so it has to succeed before the same address goes into the plain
  // arguments below.
  auto script = gameLaunchScript(program, gateAddress);
  if (!script) return script.error();
  platform::ProgramLaunch launch;
  launch.program = program;
  launch.args = {std::string(kConnectPrefix) + std::string(gateAddress)};
  launch.workDir = platform::parentPath(program);
  launch.desktopScript = gameEncodeScript(*script);
  launch.winePrefix = fivem.winePrefix;
  auto wine = gameWineRunner(fivem);
  if (!wine) return wine.error();
  launch.runner = std::move(wine->command);
  launch.environment = std::move(wine->environment);
  if (auto st = runner.openProgram(launch); !st) {
    // A detached start captures no output, so that part stays empty.
    std::string msg(kMsgLaunchFailed);
    msg.replace(msg.find("%s"), 2, "");
    return Error::wrap(msg, st.error());
  }
  return {};
}

}  // namespace ovk::game
