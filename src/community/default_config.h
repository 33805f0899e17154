// The configuration built into the launcher, from the build settings.
#pragma once
#include <string>

namespace ovk::community {

inline constexpr int kGatePort = 30120;

// The embedded default configuration as JSON text.
const std::string& defaultConfigBytes();

// "host:30120" of the gates "main" and "second"; the bridge and the default
// configuration both take the addresses from here.
std::string gateMainAddress();
std::string gateSecondAddress();

}  // namespace ovk::community
