/*
 * Copies text between UTF-8 strings and the clipboard's UTF-16; both functions open the clipboard
 * with retries and then rely on a guard object to close it on every return.
 */
#include "shell/windows/clipboard.h"

#include <cstring>

namespace ovk::winshell {

namespace {

// Another program may hold the clipboard for a moment; a few tries, then its
// refusal is reported.
bool openClipboard(HWND owner) {
  // Ten tries with 20 ms after each can block the caller for about 200 ms.
  for (int i = 0; i < 10; ++i) {
    if (::OpenClipboard(owner)) return true;
    ::Sleep(20);
  }
  return false;
}

struct ClipboardOpen {
  ~ClipboardOpen() { ::CloseClipboard(); }
};

}  // namespace

Result<std::string> readClipboardText(HWND owner) {
  if (!openClipboard(owner)) return platform::win::lastError("OpenClipboard", "");
  ClipboardOpen open;
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  // A clipboard without text reads as an empty string, not as an error.
  if (!data) return std::string();
  const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
  if (!text) return std::string();
  std::string out = platform::win::toUtf8(text);
  ::GlobalUnlock(data);
  return out;
}

Status writeClipboardText(HWND owner, std::string_view text) {
  const std::wstring wide = platform::win::toWide(text);
  if (!openClipboard(owner)) return platform::win::lastError("OpenClipboard", "");
  ClipboardOpen open;
  // Emptying also makes owner the clipboard's owner, so it must precede SetClipboardData.
  if (!::EmptyClipboard()) return platform::win::lastError("EmptyClipboard", "");
  // Room for the closing NUL too: "abc" takes (3 + 1) * 2 = 8 bytes.
  const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return platform::win::lastError("GlobalAlloc", "");
  void* p = ::GlobalLock(mem);
  std::memcpy(p, wide.c_str(), bytes);
  ::GlobalUnlock(mem);
  // The clipboard owns the memory once it took it.
  if (!::SetClipboardData(CF_UNICODETEXT, mem)) {
    // The error is read before GlobalFree can overwrite it.
    auto e = platform::win::lastError("SetClipboardData", "");
    ::GlobalFree(mem);
    return e;
  }
  return okStatus();
}

}  // namespace ovk::winshell
