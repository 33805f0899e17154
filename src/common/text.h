// Small rules on text as bytes: ASCII letter case, white space, lists,
// percent-encoding and the UTF-8 form of one code point, the same whatever
// locale the process runs in (the window toolkit sets one from the
// environment, and the C library's case functions follow it). Rules that
// know more of Unicode live with the files that need them.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// The fields of a list with one separator ("a:b::c"), empty ones kept, in
// order; an empty list is one empty field.
inline std::vector<std::string_view> splitList(std::string_view list, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto end = list.find(separator);
    out.push_back(list.substr(0, end));
    if (end == std::string_view::npos) return out;
    list.remove_prefix(end + 1);
  }
}

// The text with every byte but the URI's unreserved ones (A-Z a-z 0-9 - . _ ~)
// and those in `keep` written as %XX (upper-case hex).
inline std::string percentEncode(std::string_view s, std::string_view keep = {}) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || keep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Appends the UTF-8 bytes of the code point cp (below 0x110000).
inline void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace ovk
