// The launcher's shell with the runtime's download pointed at a test server:
//   ovk-bootstrap-probe.exe URL PORT CA.pem
// Everything up to the window is the launcher's own code (runLauncher): the
// single-instance name, Microsoft's loader finding no runtime, the player's
// answer, the download over the guarded client, the signature check and the
// run of the bootstrapper. Only the client's seams differ: the test's host
// names resolve to a documentation address carried to 127.0.0.1:PORT, and
// the server's certificate comes from the test CA. The host does nothing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "build_settings.h"
#include "common/ip_address.h"
#include "platform/entry.h"
#include "platform/net.h"
#include "shell/windows/launcher.h"

int main(int argc, char** argv) {
  const auto args = ovk::platform::enterProgram(argc, argv);
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: ovk-bootstrap-probe URL PORT CA.pem\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(args[2].c_str()));
  ovk::winshell::LauncherOptions o;
  o.appId = std::string(ovk::settings_build::kAppID);
  o.window = {"Orvanel Launcher", 1280, 720, RGB(7, 13, 11)};
  o.assets = [](std::string_view) -> const ovk::page::Asset* { return nullptr; };
  o.bootstrap.url = args[1];
  o.bootstrap.signer = std::string(ovk::settings_build::kWebView2BootstrapperSigner);
  o.bootstrap.ask = ovk::winshell::askToInstallRuntime;
  o.bootstrap.client.caFile = args[3];
  o.bootstrap.client.resolver = [](const ovk::CancelToken&, const std::string&,
                                   std::chrono::milliseconds) -> ovk::Result<std::vector<ovk::IPAddress>> {
    return std::vector<ovk::IPAddress>{*ovk::parseIPAddress("203.0.113.10")};
  };
  o.bootstrap.client.dialer = [port](const ovk::CancelToken& cancel, const ovk::net::DialTarget&,
                                     std::chrono::milliseconds limit) {
    return ovk::platform::dialTCP(*ovk::parseIPAddress("127.0.0.1"), port, limit,
                                  [&cancel] { return cancel.canceled(); });
  };
  ovk::winshell::HostLink host;
  host.startup = [](ovk::shell::Shell*) {};
  host.call = [](std::string, std::vector<std::string>, ovk::winshell::HostLink::Answer answer) { answer({}); };
  host.shutdown = [] {};
  auto status = ovk::winshell::runLauncher(o, host);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}
