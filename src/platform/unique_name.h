// New entries under names no one has taken: prefix + random digits + suffix,
// tried until the system makes one, the same on every system over its own
// exclusive create.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::platform {

// create(name) makes the entry exclusively: the made entry, nothing when the
// name is taken already, or the system's error. Past the attempts,
// `exhausted` is the error.
template <class T, class Create>
Result<T> createUniquelyNamed(std::string_view prefix, std::string_view suffix, std::string_view exhausted,
                              Create create) {
  constexpr int kAttempts = 10000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name(prefix);
    name += std::to_string(randomU32());
    name.append(suffix);
    Result<std::optional<T>> made = create(name);
    if (!made) return made.error();
    if (*made) return std::move(**made);
  }
  return Error(exhausted);
}

// Each system's exclusive creates, used by createUniqueFile and
// createUniqueDir: the file or folder made at path, or nothing when an entry
// of that name (a link included) is there already.
Result<std::optional<File>> createNewFile(const std::string& path, std::uint32_t mode);
Result<bool> createNewDir(const std::string& path);

}  // namespace ovk::platform
