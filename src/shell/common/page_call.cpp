/*
 * Turns a posted JSON message into a PageCall, or into nothing at the first field of the wrong
 * shape.
 */
#include "shell/common/page_call.h"

namespace ovk::shell {

std::optional<PageCall> decodePageCall(const nlohmann::json& message) {
  // A discarded value from a non-throwing parse ends here too.
  if (!message.is_object()) return std::nullopt;
  auto name = message.find("name");
  auto args = message.find("args");
  if (name == message.end() || !name->is_string() || args == message.end() || !args->is_array()) return std::nullopt;
  PageCall out;
  out.name = name->get<std::string>();
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    out.args.push_back(a.get<std::string>());
  }
  return out;
}

}  // namespace ovk::shell
