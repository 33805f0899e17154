// The envelope of every bridge call.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace ovk::host {

struct Response {
  bool ok = false;
  nlohmann::json data;  // null when there is no result
  std::string error;    // omitted from the JSON when empty

  // {"ok":..,"data":..[,"error":..]} with the members in this order.
  std::string toJSON() const;
  static Response success(nlohmann::json data) { return {true, std::move(data), {}}; }
  static Response failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

}  // namespace ovk::host
