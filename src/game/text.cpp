#include "game/text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "common/text.h"

namespace ovk::game {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i], advancing i; invalid sequences (overlong,
// surrogates, out of range, cut short) yield U+FFFD for one byte.
char32_t decodeAt(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A letter outside ASCII whose case partner is an ASCII letter.
struct Partner {
  std::string_view letter;  // its UTF-8 bytes
  char ascii;
};

// The text with its ASCII letters changed by `ascii` and each of the
// partners changed to its ASCII letter; every other byte stays.
std::string foldCase(std::string_view s, char (*ascii)(char), std::initializer_list<Partner> partners) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto p = std::find_if(partners.begin(), partners.end(),
                          [&](const Partner& q) { return s.substr(i).starts_with(q.letter); });
    if (p != partners.end()) {
      out += p->ascii;
      i += p->letter.size();
    } else {
      out += ascii(s[i++]);
    }
  }
  return out;
}

}  // namespace

std::u16string utf16Units(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = decodeAt(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string upperKey(std::string_view s) {
  return foldCase(s, upperASCII, {{"\u0131", 'I'}, {"\u017F", 'S'}});  // dotless i, long s
}

std::string lowerName(std::string_view s) {
  return foldCase(s, lowerASCII, {{"\u212A", 'k'}});  // Kelvin sign
}

std::string trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isUnicodeSpace(decodeAt(s, next))) break;
    begin = next;
  }
  std::size_t end = begin;  // one past the last non-space character
  std::size_t i = begin;
  while (i < s.size()) {
    if (!isUnicodeSpace(decodeAt(s, i))) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

}  // namespace ovk::game
