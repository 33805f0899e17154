#include "shell/gtk/runtime_script.h"

#include <string>

namespace ovk::shell {
// runtime_transport.js beside this file joined with the shared host runtime
// (cmake/Embed.cmake, ovk_host_runtime).
std::string_view windowHostRuntime();
}  // namespace ovk::shell

namespace ovk::gtkshell {

std::string runtimeScript(Ambience ambience) {
  std::string s(shell::windowHostRuntime());
  const auto fill = [&s](std::string_view slot, std::string_view value) {
    s.replace(s.find(slot), slot.size(), value);
  };
  fill("@CALL_URI@", kCallURI);
  fill("@AMBIENCE@", ambienceName(ambience));
  return s;
}

}  // namespace ovk::gtkshell
