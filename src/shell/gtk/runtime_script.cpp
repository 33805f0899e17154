#include "shell/gtk/runtime_script.h"

#include <string>

namespace ovk::shell {
// runtime_transport.js beside this file joined with the shared host runtime
// (cmake/Embed.cmake, ovk_host_runtime).
std::string_view windowHostRuntime();
}  // namespace ovk::shell

namespace ovk::gtkshell {

std::string_view runtimeScript() {
  static const std::string script = [] {
    std::string s(shell::windowHostRuntime());
    constexpr std::string_view slot = "@CALL_URI@";
    s.replace(s.find(slot), slot.size(), kCallURI);
    return s;
  }();
  return script;
}

}  // namespace ovk::gtkshell
