// Through the system's own case tables (CharLowerBuffW), one character at a
// time so that a byte outside valid UTF-8 keeps standing for itself.
#include "platform/text.h"

#include <windows.h>

#include "common/text.h"

namespace ovk::platform {

std::string lowerCaseUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += lowerASCII(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    wchar_t wide[2];
    int units = n > 1 && i + n <= text.size()
                    ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + i, static_cast<int>(n), wide, 2)
                    : 0;
    if (units <= 0) {
      out += text[i];  // not UTF-8: the byte stands for itself
      ++i;
      continue;
    }
    CharLowerBuffW(wide, static_cast<DWORD>(units));
    char enc[8];
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, units, enc, sizeof enc, nullptr, nullptr);
    if (m > 0)
      out.append(enc, static_cast<std::size_t>(m));
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace ovk::platform
