// Windows runs Windows programs natively: no prefix is ever anyone's here,
// and a program's folders are the session's own.
#include "platform/wine.h"

namespace ovk::platform::wine {

bool used() { return false; }

std::string Place::userFolder() const { return {}; }
std::string prefixOf(std::string_view) { return {}; }
std::optional<Place> placeOf(std::string_view) { return std::nullopt; }
std::string defaultPrefix() { return {}; }
std::vector<std::string> usersOf(const std::string&) { return {}; }
Place userOf(const std::string& prefix, std::string_view) { return {prefix, {}}; }
bool searchPrefixes(const Search&, const std::function<bool(const std::string&)>&) { return false; }
// Nothing stands between a Windows program and the system here.
Result<Runner> runnerOf(const std::string&) { return Runner{}; }

}  // namespace ovk::platform::wine
