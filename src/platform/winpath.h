// Windows path rules, as plain string logic so that they are tested on every
// platform (the Windows layer uses them at run time; POSIX uses paths.h).
#pragma once
#include <string>
#include <string_view>

namespace ovk::platform::win {

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Drive letter, colon and separator ("C:\x", "c:/x"), and not two leading
// separators (network "\\server\share" or device "\\?\C:\x" paths in any mix of
// slashes). Relative ("FiveM.app"), drive-relative ("C:FiveM.app") and rooted
// ("\Games") paths are not absolute.
bool isLocalAbsolute(std::string_view path);

// The volume a path begins with, in the system's separators: a drive ("C:"),
// a share ("\\server\share"), a device path's volume ("\\?\C:",
// "\\?\UNC\server\share", "\\.\pipe"), or nothing; and what follows it.
struct Volume {
  std::string volume;
  std::string_view rest;
};
Volume splitVolume(std::string_view path);

// Lexical normalisation in Windows terms: separators become "\", repeated
// separators collapse, "." goes, ".." removes the element before it (never the
// volume), a trailing separator goes except right after the volume ("C:\",
// "\\server\share\": a share or device volume is always followed by one).
std::string cleanPath(std::string_view path);

// The folder holding the entry; a volume's root ("C:\", "\\server\share\")
// is its own parent.
std::string parentPath(std::string_view path);

// A name Windows opens as a device in any folder, whatever its extension
// ("con.txt" is the console) and with spaces before the extension ("CON .txt"):
// CON, PRN, AUX, NUL, COM1-9, LPT1-9 and COM or LPT with a superscript one,
// two or three ("COM¹"), in any case.
bool isReservedDeviceName(std::string_view name);
// A name Windows opens as a device in any folder, whatever its extension
// ("con.txt" is the console): CON, PRN, AUX, NUL, COM1-9, LPT1-9 in any case.
bool isReservedDeviceName(std::string_view name);

}  // namespace ovk::platform::win
