// The page reaches the host through one global that every shell installs
// before any page script runs:
//   window.__ovkHost.call(name, argsArray) -> Promise<Response>
//   window.__ovkHost.on(eventName, callback)  (callback gets the payload object)
// bridge.js builds `ovk` on top of it. Keep this name in step with bridge.js.
#pragma once
#include <string_view>

namespace ovk::shell {
inline constexpr std::string_view kRuntimeGlobal = "__ovkHost";
}
