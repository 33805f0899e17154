// Reading the documents an admin hands to the check verbs, and the places a
// package is judged against.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace ovk::admin {

// The file's bytes, reading at most limit + 1 of them, so that "exactly at
// the launcher's limit" is told from "too large". Refuses what is not a
// regular file (a pipe would block, a folder has no bytes).
Result<std::string> readDocument(std::string_view path, std::uint64_t limit);

// A community JSON document (configuration or status) read and decoded as the
// launcher reads the one at its address. On refusal the admin has been told
// why, followed by afterRefusal (what the launcher then does), and nothing is
// returned.
std::optional<nlohmann::json> readCommunityDocument(const std::string& file, std::string_view afterRefusal);

// The absolute, link-free form of an existing folder, as the launcher's path
// guards want it.
Result<std::string> realFolder(std::string_view path);

// The folder a package is judged against when no FiveM installation is at
// hand: the launcher's server cache folder under dir, as if dir held FiveM.
std::string judgeTarget(std::string_view realDir);

// The gates the launcher shows, from its built-in configuration, as its page
// gets them: objects of "id", "name" and "statusId" (the gate's id in the
// status document).
nlohmann::json launcherGates();

// The launcher's texts are Indonesian; the admin sees them after the English
// explanation, quoted, as players will report them.
std::string launcherSays(std::string_view message);

}  // namespace ovk::admin
