// orvanel-launcher: the window around the embedded page, bound to one App.
#include "build_settings.h"
#include "host/app_link.h"
#include "page/assets.h"
#include "platform/entry.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "shell/gtk/window.h"

namespace {

ovk::gtkshell::WindowOptions launcherOptions() {
  ovk::gtkshell::WindowOptions o;
  o.appId = std::string(ovk::settings_build::kAppID);
  o.title = "Orvanel Launcher";
  o.width = 1280;
  o.height = 720;
  o.background = {7, 13, 11, 255};
  // The web view's profile lives beside the launcher's other local data so
  // that the page's local storage survives restarts. With no known folder
  // the path stays relative to the working directory.
  o.dataDir = ovk::platform::joinPath(ovk::platform::localAppDataDir(), "OrvanelLauncher", "WebKitGTK");
  o.assets = [](std::string_view path) { return ovk::page::findAsset(path); };
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  (void)ovk::platform::enterProgram(argc, argv);
  return ovk::host::runApp(
      [](ovk::shell::HostLink& host) { return ovk::gtkshell::runWindow(launcherOptions(), host); });
}
