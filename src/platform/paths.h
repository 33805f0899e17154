// Path syntax of the running platform: POSIX, or Windows (the rules of
// winpath.h). Pure functions.
#pragma once
#include <string>
#include <string_view>

namespace ovk::platform {

// Separator of the running platform.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A character the running platform reads as a separator: Windows takes "/"
// as well as its own backslash.
constexpr bool isPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// An absolute local path: on POSIX it begins with "/" but not with "//"
// (two leading separators name a network or device path on Windows, and we
// refuse them on every platform); on Windows a drive letter, a colon and a
// separator.
bool isLocalAbsolute(std::string_view path);

// Lexical normalisation: repeated separators collapse, "." goes, ".." removes
// the element before it, a trailing separator goes. "" becomes ".".
std::string cleanPath(std::string_view path);

// Joins elements with the separator and cleans the result; empty elements are
// skipped (so joining "" with "a" gives the relative "a").
std::string joinPath(std::string_view a, std::string_view b);
template <typename... Rest>
std::string joinPath(std::string_view a, std::string_view b, std::string_view c, Rest... rest) {
  return joinPath(joinPath(a, b), c, rest...);
}

// The folder holding the entry; the root is its own parent.
std::string parentPath(std::string_view path);

// Last element of the path ("" for the root).
std::string baseName(std::string_view path);

}  // namespace ovk::platform
