// FiveM's files are bytes, not necessarily UTF-8: their patterns match bytes,
// so a stray Latin-1 byte in a player's file never makes a line unmatchable.
#pragma once
#include <re2/re2.h>

namespace ovk::game {

inline RE2::Options bytePatternOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

}  // namespace ovk::game
