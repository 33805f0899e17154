// The one origin the page lives under. A name under .invalid never resolves,
// so nothing of it can reach the network: every request to it is answered by
// the shell from memory (WebResourceRequested), and https makes the page a
// secure context with its own local storage.
#pragma once
#include <string>
#include <string_view>

namespace ovk::winshell {

inline constexpr std::wstring_view kAppOrigin = L"https://app.orvanel.invalid";
inline constexpr std::wstring_view kStartURI = L"https://app.orvanel.invalid/index.html";
// The filter WebView2 is given: the origin and everything below it.
inline constexpr std::wstring_view kAppFilter = L"https://app.orvanel.invalid/*";

// True for addresses inside the origin ("https://app.orvanel.invalid/...").
// A plain prefix test: anything spelled differently (user info, a port,
// another host or letter case) is outside.
bool isAppURI(std::wstring_view uri);

// The page path of an address inside the origin, without query or fragment,
// percent-decoded; nothing for an address outside or a path that does not
// decode to UTF-8 text.
bool appPath(std::wstring_view uri, std::string& path);

}  // namespace ovk::winshell
