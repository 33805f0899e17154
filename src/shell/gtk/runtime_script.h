// The host runtime the window injects into the page before any page script
// runs (see shell_api/runtime_contract.h for what the page may rely on).
#pragma once
#include <string>
#include <string_view>

#include "shell/gtk/ambience_tier.h"

namespace ovk::gtkshell {

// One page call is a POST of {"name", "args"} to this address inside the app
// origin; the answer is the Response as JSON. A script message would do the
// same, but WebKit turns every message and every reply into script values in
// a context it makes for the purpose and drops again after ten idle seconds:
// a status poll once a minute then builds and tears down a script engine in
// both processes, which is most of what a minimised launcher costs.
inline constexpr const char* kCallURI = "ovk://app/.host/call";
// Script message channel for starting a window move (no reply).
inline constexpr const char* kDragChannel = "ovkDrag";

// Name of the runtime-internal function the window calls to deliver an event.
inline constexpr std::string_view kEmitFunction = "__ovkHostEmit";

// The runtime itself. It behaves like the dev host's runtime: call() resolves
// with the Response object whatever the command's outcome and rejects only
// when the call cannot be delivered; on() adds a listener for every
// occurrence of the event and returns a function that removes it; its
// `ambience` is the tier given here.
std::string runtimeScript(Ambience ambience);

}  // namespace ovk::gtkshell
