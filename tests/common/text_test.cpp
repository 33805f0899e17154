#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace ovk {
namespace {

// Only A-Z and a-z change case: bytes of other letters (a UTF-8 "Ä", the
// Kelvin sign) stay as they are, so a rule built on these never turns a name
// into another one through the locale of the moment.
TEST(Text, CaseTouchesOnlyASCIILetters) {
  EXPECT_EQ(lowerASCII("HTTPS://Example.COM/Path_9"), "https://example.com/path_9");
  EXPECT_EQ(upperASCII("con.txt"), "CON.TXT");
  EXPECT_EQ(lowerASCII("\xC3\x84\xE2\x84\xAA@[`{"), "\xC3\x84\xE2\x84\xAA@[`{");
  EXPECT_EQ(upperASCII("\xC3\xA4\xC4\xB1@[`{"), "\xC3\xA4\xC4\xB1@[`{");
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Location", "location", true}, {"SIZE", "size", true},          {"", "", true},
      {"size", "sizes", false},       {"\xC3\x84", "\xC3\xA4", false}, {"a-b", "A_B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Text, TrimTakesOnlyTheGivenBytesAtTheEnds) {
  EXPECT_EQ(trim("  \t value with  spaces \r\n"), "value with  spaces");
  EXPECT_EQ(trim(" \t\r\n"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("x"), "x");
  EXPECT_EQ(trim("\r\nx\r\n", " \t"), "\r\nx\r\n");
  EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is not ASCII space
}

}  // namespace
}  // namespace ovk
