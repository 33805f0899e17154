// The app origin ("ovk://app/"): serves the embedded page to the web view
// from memory, so that nothing the page loads can come from disk or the
// network, and takes the page's host calls at one address inside it.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "page/assets.h"

namespace ovk::gtkshell {

using AssetLookup = std::function<const page::Asset*(std::string_view path)>;
// Takes one request for the call address; it must finish the request, on the
// UI thread, now or later.
using CallRoute = std::function<void(WebKitURISchemeRequest*)>;

inline constexpr const char* kScheme = "ovk";
inline constexpr const char* kStartURI = "ovk://app/index.html";

// True for addresses inside the app origin ("ovk://app/..."); every other
// navigation is refused. Deliberately a plain prefix test: anything WebKit
// would spell differently (user info, a port, another host) is outside.
bool isAppURI(std::string_view uri);

// True for the call address and anything below it: loaded by scripts only,
// never navigated to.
bool isCallURI(std::string_view uri);

// Registers the scheme on the context and marks it secure (so the page is a
// secure context with local storage) and CORS-capable for same-origin loads.
void registerAppScheme(WebKitWebContext* context, AssetLookup assets, CallRoute calls);

// Answers a request of the scheme with a whole body, never cached or sniffed.
void finishRequest(WebKitURISchemeRequest* request, int status, std::string_view contentType, GBytes* body);

}  // namespace ovk::gtkshell
