// Serves the embedded page to the web view under its own URI scheme, from
// memory, so that nothing the page loads can come from disk or the network.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "page/assets.h"

namespace ovk::gtkshell {

using AssetLookup = std::function<const page::Asset*(std::string_view path)>;

inline constexpr const char* kScheme = "ovk";
inline constexpr const char* kStartURI = "ovk://app/index.html";

// True for addresses inside the app origin ("ovk://app/..."); every other
// navigation is refused. Deliberately a plain prefix test: anything WebKit
// would spell differently (user info, a port, another host) is outside.
bool isAppURI(std::string_view uri);

// Registers the scheme on the context and marks it secure (so the page is a
// secure context with local storage) and CORS-capable for same-origin loads.
void registerAssetScheme(WebKitWebContext* context, AssetLookup lookup);

}  // namespace ovk::gtkshell
