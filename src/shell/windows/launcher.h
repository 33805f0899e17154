// The Windows launcher from start to end: the single-instance check, the
// WebView2 runtime, the window with its web view, the host's hooks, and the
// closing order (the window goes, running calls drain, the single-instance
// name is given up last).
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/windows/resource_server.h"
#include "shell/windows/runtime_bootstrap.h"
#include "shell/windows/window.h"
#include "shell_api/host_link.h"

namespace ovk::winshell {

// The host's hooks and its bound call, as the window seam defines them.
using shell::HostLink;

struct LauncherOptions {
  std::string appId;  // the single-instance name's id
  WindowOptions window;
  std::wstring userDataFolder;
  AssetLookup assets;
  BootstrapOptions bootstrap;
  // Called when this start waits for a running launcher without a window.
  std::function<void()> waiting;
};

// The line a start ends with when the running launcher neither shows a
// window nor ends within the wait.
inline constexpr std::string_view kMsgStillRunning = "Orvanel Launcher sebelumnya belum juga selesai ditutup";

// How long the end of the session (WM_ENDSESSION) waits for the host's calls
// to drain before it lets Windows go on: a program that holds up logoff
// longer is reported to the player as blocking it. A call still stuck then
// keeps the name held, as it does after a quit, until the process ends.
inline constexpr std::chrono::seconds kSessionEndWait{5};

// Runs until the launcher ends. A second start hands over and returns ok at
// once, or waits for a leaving launcher and then runs in its place. Fails with one line of text when the shell cannot
// start (the runtime missing and not installed, the loader or the web view failing).
Status runLauncher(const LauncherOptions& options, HostLink& host);

// The host runtime the window injects (its transport and the shared runtime).
std::string runtimeScript();

}  // namespace ovk::winshell
