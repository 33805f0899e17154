// Small rules on text as bytes: ASCII letter case and white space, the same
// whatever locale the process runs in (the window toolkit sets one from the
// environment, and the C library's case functions follow it). Rules that
// know Unicode live with the files that need them.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace ovk {

constexpr char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with A-Z (a-z) changed; every other byte stays as it is.
inline std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lowerASCII(c);
  return out;
}
inline std::string upperASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = upperASCII(c);
  return out;
}

// Equal when A-Z and a-z are taken as the same letters.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerASCII(x) == lowerASCII(y); });
}

// Without the given bytes (by default space, tab, CR and LF) at either end.
constexpr std::string_view trim(std::string_view s, std::string_view chars = " \t\r\n") {
  const auto begin = s.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(chars) - begin + 1);
}

}  // namespace ovk
