// The launcher's App and its window: the HostLink a window gets, and the
// program both launchers run around their own window.
#pragma once
#include <functional>

#include "common/result.h"
#include "host/app.h"
#include "shell_api/host_link.h"

namespace ovk::host {

// startup and shutdown are App's own; each page call runs on App's call pool
// and its Response goes back to the window as JSON text. App must outlive
// the window's loop.
shell::HostLink linkTo(App& app);

// One App, bound to the window `runWindow` opens and runs until it closes.
// When the window cannot run: its reason on standard error and 1. Otherwise
// the process ends here with 0 (it does not return).
int runApp(const std::function<Status(shell::HostLink&)>& runWindow);

}  // namespace ovk::host
