// The arguments of a bridge call arrive as JSON texts, one per argument. The
// cache and crash commands that take an argument take exactly one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/json_decode.h"
#include "common/result.h"

namespace ovk {

inline constexpr std::string_view kMsgBadArgs = "Argumen tidak valid.";

// One argument decoded as T; JSON null gives T's empty value.
template <typename T>
Result<T> cacheArg(const std::vector<std::string>& args) {
  T value{};
  if (args.size() != 1 || !decodeJSON(args[0], value)) return Error(kMsgBadArgs);
  return value;
}

}  // namespace ovk
