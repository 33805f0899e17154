// orvanel-launcher.exe: the WebView2 window around the embedded page, bound
// to one App.
#include "build_settings.h"
#include "host/app_link.h"
#include "page/assets.h"
#include "platform/entry.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/windows/win32.h"
#include "shell/windows/launcher.h"

namespace {

// The web view's profile: "WebView2" in "OrvanelLauncher" under LOCALAPPDATA.
// With LOCALAPPDATA unset or empty the joined path is relative, taken from
// the working directory at start (not wherever the runtime would resolve it).
std::wstring userDataFolder() {
  const std::wstring joined = ovk::platform::win::toWide(
      ovk::platform::joinPath(ovk::platform::localAppDataDir(), "OrvanelLauncher", "WebView2"));
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return joined;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

ovk::winshell::LauncherOptions launcherOptions() {
  ovk::winshell::LauncherOptions o;
  o.appId = std::string(ovk::settings_build::kAppID);
  o.window.title = "Orvanel Launcher";
  o.window.width = 1280;
  o.window.height = 720;
  o.window.background = RGB(7, 13, 11);
  o.userDataFolder = userDataFolder();
  o.assets = [](std::string_view path) { return ovk::page::findAsset(path); };
  o.bootstrap.url = std::string(ovk::settings_build::kWebView2BootstrapperURL);
  o.bootstrap.signer = std::string(ovk::settings_build::kWebView2BootstrapperSigner);
  o.bootstrap.ask = ovk::winshell::askToInstallRuntime;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  (void)ovk::platform::enterProgram(argc, argv);
  return ovk::host::runApp(
      [](ovk::shell::HostLink& host) { return ovk::winshell::runLauncher(launcherOptions(), host); });
}
