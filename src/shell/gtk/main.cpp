// orvanel-launcher: the window around the embedded page, bound to one App.
#include <cstdio>
#include <cstdlib>

#include "build_settings.h"
#include "host/app.h"
#include "page/assets.h"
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

int main() {
  ovk::host::App app;
  ovk::gtkshell::HostLink host{
      [&app](ovk::shell::Shell* shell) { app.startup(shell); },
      [&app](std::string name, std::vector<std::string> args, ovk::gtkshell::HostLink::Answer answer) {
        app.post(std::move(name), std::move(args),
                 [answer = std::move(answer)](ovk::host::Response r) { answer(r.toJSON()); });
      },
      [&app] { app.shutdown(); },
  };
  auto status = ovk::gtkshell::runWindow(launcherOptions(), host);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  // The shutdown hook has stopped the download and the installation, and
  // every page call has answered. What may still run is a download task in its final check of the
  // package (a hash is not cut short) or the configuration load: neither may
  // keep a closed launcher alive, and nothing they still do matters (the
  // package keeps what it has; settings are written whole by each change).
  // So the process ends here instead of waiting for them while unwinding.
  std::fflush(nullptr);
  std::_Exit(0);
}
