// The host runtime the window injects into the page before any page script
// runs (see shell/runtime_contract.h for what the page may rely on).
#pragma once
#include <string_view>

namespace ovk::gtkshell {

// Script message channels between the runtime and the window.
inline constexpr const char* kCallChannel = "ovkCall";  // with reply: one page call
inline constexpr const char* kDragChannel = "ovkDrag";  // no reply: start a window move

// Name of the runtime-internal function the window calls to deliver an event.
inline constexpr std::string_view kEmitFunction = "__ovkHostEmit";

// The runtime itself. It behaves like the dev host's runtime: call() resolves
// with the Response object whatever the command's outcome and rejects only
// when the call cannot be delivered; on() adds a listener for every
// occurrence of the event and returns a function that removes it.
std::string_view runtimeScript();

}  // namespace ovk::gtkshell
