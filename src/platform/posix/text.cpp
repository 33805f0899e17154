// Through the C.UTF-8 locale's wide-character tables.
#include "platform/text.h"

#include <locale.h>
#include <wctype.h>

#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>

#include "common/text.h"

namespace ovk::platform {

std::string lowerCaseUTF8(std::string_view path) {
  // Made once and kept for the process; if the locale is unavailable this is null, and only ASCII
  // letters are lowered.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(path.size());
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < path.size()) {
    auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x80 || !utf8) {
      out += lowerASCII(static_cast<char>(c));
      ++i;
      continue;
    }
    wchar_t wc = 0;
    // mbrtowc and wcrtomb follow the calling thread's locale, so it is switched for them and
    // restored on both ways out.
    locale_t old = uselocale(utf8);
    std::size_t n = std::mbrtowc(&wc, path.data() + i, path.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      uselocale(old);
      // A failed or cut-off sequence leaves the state unusable for the next character.
      state = std::mbstate_t{};
      out += path[i];  // not UTF-8: the byte stands for itself
      ++i;
      continue;
    }
    wchar_t lower = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(wc), utf8));
    char enc[MB_LEN_MAX];
    std::mbstate_t ws{};
    std::size_t m = std::wcrtomb(enc, lower, &ws);
    uselocale(old);
    if (m == static_cast<std::size_t>(-1)) {
      out.append(path.substr(i, n));
    } else {
      out.append(enc, m);
    }
    // Advances by bytes read, not written: C3 89 (É) has n = 2 and comes out as C3 A9.
    i += n;
  }
  return out;
}

}  // namespace ovk::platform
