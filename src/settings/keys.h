// Every key of the settings file in one table: its name, the type its value
// is read as, and what a missing or unreadable key stands for. Services read
// and write through these, never through a bare name, so a key's spelling
// and type cannot drift apart between its readers and its writer.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "settings/game_bind.h"

namespace ovk::settings {

// The fallback of a key whose absence means "empty" (an empty text or list,
// JSON null, zero).
struct Empty {};

template <typename T, typename Fallback = Empty>
struct Key {
  std::string_view name;
  Fallback fallback{};
};

// The FiveM.app folder the player chose; empty: the usual places are searched.
inline constexpr Key<std::string> kFivemPath{"fivemPath"};
inline constexpr Key<std::string> kNickname{"nickname"};
// Whether the nickname is written into FiveM's configuration before a join.
inline constexpr Key<bool> kAlwaysNickname{"alwaysNickname"};
inline constexpr Key<std::vector<GameBind>> kGlobalBinds{"globalBinds"};
inline constexpr Key<bool, bool> kMusicEnabled{"musicEnabled", true};

// The last server status answer, and when the next poll may go out (ms since
// the epoch).
inline constexpr Key<nlohmann::json> kServerStatus{"serverStatus"};
inline constexpr Key<std::int64_t> kServerStatusNextAttempt{"serverStatusNextAttempt"};
// The last community configuration fetched, and when (ms since the epoch).
inline constexpr Key<nlohmann::json> kRemoteConfig{"remoteConfig"};
inline constexpr Key<std::int64_t> kRemoteConfigAt{"remoteConfigAt"};

// The server cache folder; empty: Downloads/OVKCache in the profile folder.
inline constexpr Key<std::string> kCacheDir{"cacheDir"};
// The version of the package last installed into FiveM; empty: none.
inline constexpr Key<std::string> kCacheInstalled{"cacheInstalled"};

}  // namespace ovk::settings
