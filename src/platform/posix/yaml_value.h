// One value of a YAML document, as the game managers that write YAML
// (Lutris, Bottles) keep their settings: read with libyaml, so quoting,
// comments and flow style are read as the writer meant them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform::yaml {

// The scalar reached from the document's top mapping through the keys of
// `path` (each a key of a mapping inside the one before); nothing when the
// text is no YAML, a key is missing or the value is no scalar.
std::optional<std::string> scalarAt(std::string_view text, const std::vector<std::string_view>& path);

}  // namespace ovk::platform::yaml
