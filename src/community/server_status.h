// The status document the community publishes, and its rules.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ovk::community {

// A JSON number that is finite, not negative, whole and at most 2^53 - 1.
bool wholeNumber(const nlohmann::json& v);

// Every rule of the status document; any other keys are allowed.
bool validServerStatus(const nlohmann::json& doc);

// The first rule the document fails, naming its key (English, for the admin
// tool), or the empty string when the document is valid.
std::string serverStatusFault(const nlohmann::json& doc);

}  // namespace ovk::community
