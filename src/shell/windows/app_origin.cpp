/*
 * Recognises addresses of the page's origin and turns them into decoded page paths; appPath cuts
 * the origin and its slash off by length, which is sound only because isAppURI has matched both.
 */
#include "shell/windows/app_origin.h"

#include "platform/windows/win32.h"

namespace ovk::winshell {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool isAppURI(std::wstring_view uri) {
  // Requiring the slash right after the origin refuses a longer host name that merely begins with
  // it.
  return uri.size() > kAppOrigin.size() && uri.starts_with(kAppOrigin) && uri[kAppOrigin.size()] == L'/';
}

bool appPath(std::wstring_view uri, std::string& path) {
  if (!isAppURI(uri)) return false;
  std::wstring_view rest = uri.substr(kAppOrigin.size() + 1);
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  const std::string raw = platform::win::toUtf8(rest);
  path.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return false;
    const int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // %2F gives 2 * 16 + 15 = 47, a slash. Decoding runs once, so %252F ends as the text %2F.
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // A decoded NUL or a step out of the page root names nothing of the page.
  return path.find('\0') == std::string::npos && path.find("..") == std::string::npos;
}

}  // namespace ovk::winshell
