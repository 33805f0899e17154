#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// PATH-like lists: every field in order, empty ones too (an empty PATH field
// means the current folder on POSIX and is skipped on Windows; the caller
// decides).
TEST(Text, SplitListKeepsEveryFieldInOrder) {
  using Fields = std::vector<std::string_view>;
  EXPECT_EQ(splitList("/usr/bin:/bin", ':'), (Fields{"/usr/bin", "/bin"}));
  EXPECT_EQ(splitList(":a::b:", ':'), (Fields{"", "a", "", "b", ""}));
  EXPECT_EQ(splitList("", ';'), (Fields{""}));
  EXPECT_EQ(splitList("C:\\Windows;\"C:\\Program Files\\x\"", ';'),
            (Fields{"C:\\Windows", "\"C:\\Program Files\\x\""}));
}

TEST(Text, PercentEncodingLeavesOnlyUnreservedBytes) {
  EXPECT_EQ(percentEncode("Orvanel-1_a.b~Z9"), "Orvanel-1_a.b~Z9");
  EXPECT_EQ(percentEncode("a b/c?d=%&'\"\\"), "a%20b%2Fc%3Fd%3D%25%26%27%22%5C");
  EXPECT_EQ(percentEncode("/home/ü", "/"), "/home/%C3%BC");
  EXPECT_EQ(percentEncode(std::string_view("\0\xFF", 2)), "%00%FF");
}

TEST(Text, UTF8OfOneCodePointAtEveryLength) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {{U'A', "A"},
                        {0x7F, "\x7F"},
                        {0x80, "\xC2\x80"},
                        {0xFC, "\xC3\xBC"},
                        {0x7FF, "\xDF\xBF"},
                        {0x800, "\xE0\xA0\x80"},
                        {0xFFFD, "\xEF\xBF\xBD"},
                        {0x10000, "\xF0\x90\x80\x80"},
                        {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    std::string out = "x";
    appendUTF8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
}  // namespace ovk
