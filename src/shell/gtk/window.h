// The launcher window: one fixed-size frameless GTK window filled by a WebKit
// view showing the embedded page, single instance per user session.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "shell/gtk/app_scheme.h"
#include "shell_api/host_link.h"

namespace ovk::gtkshell {

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WindowOptions {
  std::string appId;  // reverse-domain single-instance id
  std::string title;
  int width = 0;  // client size, device-independent pixels
  int height = 0;
  Rgba background{};    // shown before the page paints
  std::string dataDir;  // the web view's profile (local storage, cache)
  AssetLookup assets;
  // Told when this start waits for a launcher that is still leaving (may be
  // empty).
  std::function<void()> waiting;
};

// Shows the window and runs until the application ends. A second start on
// the same desktop hands over to the running window and returns at once; one
// that finds the running launcher leaving waits until it has gone (at most
// kLeavingWait) and then shows its own window.
// Fails (with one line of text) only when the window cannot be shown at all.
Status runWindow(const WindowOptions& options, shell::HostLink& host);

}  // namespace ovk::gtkshell
