#include "host/app_link.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ovk::host {

shell::HostLink linkTo(App& app) {
  return {
      [&app](shell::Shell* shell) { app.startup(shell); },
      [&app](std::string name, std::vector<std::string> args, shell::HostLink::Answer answer) {
        app.post(std::move(name), std::move(args), [answer = std::move(answer)](Response r) { answer(r.toJSON()); });
      },
      [&app] { app.shutdown(); },
  };
}

int runApp(const std::function<Status(shell::HostLink&)>& runWindow) {
  App app;
  shell::HostLink host = linkTo(app);
  auto status = runWindow(host);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    std::fflush(stderr);
    return 1;
  }
  // The shutdown hook has stopped the download and the installation, and
  // every page call has answered. What may still run is a download task in
  // its final check of the package (a hash is not cut short) or the
  // configuration load: neither may keep a closed launcher alive, and nothing
  // they still do matters (the package keeps what it has; settings are
  // written whole by each change). So the process ends here instead of
  // waiting for them while unwinding.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace ovk::host
