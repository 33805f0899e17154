// A page call as the host runtime posts it, whatever carries it:
// {"name": text, "args": [JSON text, ...]} (a transport may add fields of its
// own, such as the Windows shell's "id").
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ovk::shell {

struct PageCall {
  std::string name;
  std::vector<std::string> args;
};

// The call a message holds; nothing when it is not one (each argument must
// be a text: the runtime sends every argument as its JSON text).
std::optional<PageCall> decodePageCall(const nlohmann::json& message);

}  // namespace ovk::shell
