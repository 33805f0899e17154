// Small text rules of FiveM's files and the page's input, on UTF-8 strings.
#pragma once
#include <string>
#include <string_view>

namespace ovk::game {

// The text as UTF-16 code units; a byte that is not valid UTF-8 becomes
// U+FFFD, so every byte counts for something.
std::u16string utf16Units(std::string_view utf8);

// Upper case by the Unicode simple mapping, as far as it can lead to the
// ASCII names keys use: a-z, and the dotless i and long s that map to I and S.
// Other characters stay as they are.
std::string upperKey(std::string_view s);

// Lower case by the Unicode simple mapping, as far as it can lead to ASCII
// resource names: A-Z, and the Kelvin sign that maps to k.
std::string lowerName(std::string_view s);

// Without Unicode white space at either end.
std::string trimSpace(std::string_view s);

}  // namespace ovk::game
