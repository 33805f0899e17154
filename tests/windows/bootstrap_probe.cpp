// The launcher's shell with the runtime's download pointed at a test server:
//   ovk-bootstrap-probe.exe URL PORT CA.pem
//   ovk-bootstrap-probe.exe events
// Everything up to the window is the launcher's own code (runLauncher): the
// single-instance name, Microsoft's loader finding no runtime, the player's
// answer, the download over the guarded client, the signature check and the
// run of the bootstrapper. Only the client's seams differ: the test's host
// names resolve to a documentation address carried to 127.0.0.1:PORT, and
// the server's certificate comes from the test CA. The host does nothing.
// With "events" the runtime is taken as it is found (the tests' WebView2)
// and the host answers "probe:emit" by sending the page the event
// "cache:progress" with the call's argument as its payload, as the cache
// service does while it downloads.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "build_settings.h"
#include "common/ip_address.h"
#include "platform/entry.h"
#include "platform/net.h"
#include "shell/windows/launcher.h"

namespace {

ovk::winshell::LauncherOptions probeOptions() {
  auto o = probeOptions();
  o.bootstrap.url = args[1];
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
  return finish(ovk::winshell::runLauncher(o, host));
}
