// Decoding of JSON text into a caller's value with the lenient rules the host
// relies on everywhere: JSON null decodes without error and leaves the
// destination as the caller initialised it; any other value must have the
// destination's type exactly (a number with a fraction is no integer).
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace ovk {

// Parses one JSON text; false when it is not exactly one JSON value.
inline bool parseJSON(std::string_view text, nlohmann::json& out) {
  out = nlohmann::json::parse(text, nullptr, false);
  return !out.is_discarded();
}

template <typename T>
bool decodeValue(const nlohmann::json& j, T& dest) {
  if (j.is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return false;
    dest = j.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return false;
    dest = j.get<std::string>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_number_unsigned()) {
      auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
      dest = static_cast<T>(v);
      return true;
    }
    if (j.is_number_integer()) {
      auto v = j.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return false;
      dest = static_cast<T>(v);
      return true;
    }
    return false;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return false;
    dest = j.get<T>();
    return true;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    dest = j;
    return true;
  } else {
    try {
      j.get_to(dest);
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
}

template <typename T>
bool decodeJSON(std::string_view text, T& dest) {
  nlohmann::json j;
  if (!parseJSON(text, j)) return false;
  return decodeValue(j, dest);
}

}  // namespace ovk
