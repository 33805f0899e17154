/*
 * Checks the IP address parser and formatter in two ways: against tables written by hand, and
 * against what the platform's own inet_aton, inet_pton and inet_ntop answer for the same text. The
 * hand-written tables state which spellings are one address and which are refused. The comparisons
 * take their expected value from the system at run time, so a row there is only an input. Parsing
 * comes first throughout, and its result then feeds the text and IPv4 checks.
 */
#include "common/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ovk {
namespace {

// Two spellings name the same address when their bytes agree, an IPv4-mapped
// IPv6 address counting as the IPv4 address it carries.
bool same(const IPAddress& a, const IPAddress& b) { return a == b || (a.ipv4() && a.ipv4() == b.ipv4()); }

TEST(ParseIPAddress, SpellingsOfTheSameAddress) {
  struct Case {
    std::string a, b;
  };
  // A short IPv4 form lets its last number fill the bytes that remain: in "1.2.3" the 3 covers two
  // bytes, giving 1.2.0.3. A lone number covers all four, so 2130706433, which is 0x7f000001, is
  // 127.0.0.1. A leading 0 means octal and 0x hexadecimal, so 0177 is 127.
  const Case cases[] = {
      {"127.0.0.1", "::ffff:127.0.0.1"},
      {"::ffff:7f00:1", "::ffff:127.0.0.1"},
      {"fe80::1", "fe80:0:0:0:0:0:0:1"},
      {"1::", "1:0:0:0:0:0:0:0"},
      {"::", "0:0:0:0:0:0:0:0"},
      {"2001:db8::8:800:200c:417a", "2001:db8:0:0:8:800:200c:417a"},
      {"127.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7f.0.0.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"1.2.3", "1.2.0.3"},
      {"01.2.3.4", "1.2.3.4"},
      {"0", "0.0.0.0"},
      {"0xFFFFFFFF", "255.255.255.255"},
  };
  for (const auto& c : cases) {
    auto a = parseIPAddress(c.a), b = parseIPAddress(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    // Plain equality would not do for the first row: a mapped address stays IPv6 after parsing,
    // and only its ipv4() matches the other side.
    EXPECT_TRUE(same(*a, *b)) << c.a;
  }
  // Several rows sit one past a limit: 4294967296 is 2^32, and 16777216 is 2^24 where three bytes
  // remain. "08" fails because 8 is no octal digit. Octal is accepted in plain IPv4 but not in the
  // IPv4 tail of an IPv6 address, hence "::ffff:0177.0.0.1".
  for (const char* bad : {"example.com",
                          "1.2.3.4.5",
                          "256.1.1.1",
                          "08.1.1.1",
                          "1.2.3.",
                          ".1.2.3",
                          "0x",
                          "4294967296",
                          "1.16777216",
                          "1..2",
                          "1::2::3",
                          ":1::",
                          "1:2:3:4:5:6:7:8:9",
                          "12345::1",
                          "1:2:3:4:5:6:7:8::",
                          "g::1",
                          "::ffff:0177.0.0.1",
                          "",
                          "fe80::1%eth0",
                          "[::1]",
                          "1.2.3.4 "}) {
    EXPECT_FALSE(parseIPAddress(bad).has_value()) << bad;
  }
}

// The parser reads exactly what the system's own parsers read (inet_aton for
// IPv4, which is what a resolver connects to, inet_pton for IPv6), so a policy
// judging the text judges the address that would be dialled.
TEST(ParseIPAddress, AgreesWithTheSystemParsers) {
  for (const char* text : {"127.0.0.1",
                           "127.1",
                           "127.0.1",
                           "2130706433",
                           "0x7f000001",
                           "0X7F.1",
                           "0177.0.0.1",
                           "017700000001",
                           "0",
                           "00",
                           "0.0",
                           "255.255.255.255",
                           "256.0.0.1",
                           "1.256.0.1",
                           "1.2.65535",
                           "1.2.65536",
                           "1.16777215",
                           "4294967295",
                           "4294967296",
                           "08",
                           "09.1",
                           "0x",
                           "0x.1",
                           "1.",
                           ".1",
                           "1..1",
                           "-1",
                           "+1",
                           "1.2.3.4.5",
                           "1e3",
                           "::",
                           "::1",
                           "1::",
                           "::ffff:1.2.3.4",
                           "::1.2.3.4",
                           "1:2:3:4:5:6:1.2.3.4",
                           "1:2:3:4:5:6:7:1.2.3.4",
                           "::ffff:01.2.3.4",
                           "::ffff:1.2.3",
                           "1:2:3:4:5:6:7:8",
                           "1:2:3:4:5:6:7::",
                           "::2:3:4:5:6:7:8",
                           "1::8",
                           "1:::8",
                           "12345::",
                           "0::0",
                           "fffff::",
                           "FE80::AbCd",
                           "::g",
                           ":",
                           ":::",
                           "1:2:3:4:5:6:7:8:9",
                           "example.test"}) {
    std::string s(text);
    std::optional<IPAddress> want;
    in_addr v4{};
    IPAddress v6{true, {}};
    // If neither system parser takes the text, want stays empty, and the comparison below then
    // demands a refusal from parseIPAddress too.
    if (::inet_aton(s.c_str(), &v4) != 0) {
      want = IPAddress{};
      // in_addr already holds the address in network order, so its bytes are copied as they lie,
      // with no swap.
      std::memcpy(want->bytes.data(), &v4, 4);
    } else if (::inet_pton(AF_INET6, s.c_str(), v6.bytes.data()) == 1) {
      want = v6;
    }
    EXPECT_EQ(parseIPAddress(text), want) << text;
    in_addr dotted{};
    // This check is narrower than parsing: "127.1" is an address to inet_aton, but inet_pton wants
    // all four decimal parts.
    EXPECT_EQ(isDottedDecimalIPv4(text), ::inet_pton(AF_INET, s.c_str(), &dotted) == 1) << text;
  }
}

TEST(IPAddress, TextAndIPv4) {
  EXPECT_EQ(parseIPAddress("0x7f.1")->text(), "127.0.0.1");
  EXPECT_EQ(parseIPAddress("2001:0db8:0::1")->text(), "2001:db8::1");
  EXPECT_EQ(parseIPAddress("::ffff:10.0.0.1")->text(), "::ffff:10.0.0.1");
  using V4 = std::array<std::uint8_t, 4>;
  // The parentheses around V4{...} keep the macro from splitting its argument at the commas.
  EXPECT_EQ(parseIPAddress("::ffff:10.0.0.1")->ipv4(), (V4{10, 0, 0, 1}));
  EXPECT_EQ(parseIPAddress("10.0.0.1")->ipv4(), (V4{10, 0, 0, 1}));
  // Without the ffff group before the last four bytes the address is not a mapped one, so ipv4()
  // is empty even though the text was written with a dotted tail.
  EXPECT_FALSE(parseIPAddress("::10.0.0.1")->ipv4());
  EXPECT_FALSE(parseIPAddress("::1")->ipv4());
}

// The text is built without the system's formatter, so it is held to it: the
// same zero-run choice, case and embedded IPv4 forms as inet_ntop writes.
TEST(IPAddress, TextAgreesWithTheSystemFormatter) {
  // The longest zero run is shortened, and the first one on a tie: 1:0:0:2:0:0:0:3 gives
  // 1:0:0:2::3, while 1:0:0:2:0:0:3:4 gives 1::2:0:0:3:4. A single zero group is no run, so
  // 1:0:2:0:3:0:4:0 stays whole.
  for (const char* text : {"0",
                           "255.255.255.255",
                           "10.0.0.1",
                           "::",
                           "::1",
                           "1::",
                           "::ffff:1.2.3.4",
                           "::1.2.3.4",
                           "::0.0.0.2",
                           "::ffff:0:0",
                           "::fffe:1.2.3.4",
                           "1:0:0:2:0:0:0:3",
                           "1:0:0:2:0:0:3:4",
                           "1:0:2:0:3:0:4:0",
                           "0:0:1:0:0:0:0:1",
                           "fe80::abcd",
                           "2001:db8:0:0:8:800:200c:417a",
                           "1:2:3:4:5:6:7:8",
                           "0:1:2:3:4:5:6:0",
                           "::5:ffff:1.2.3.4",
                           "64:ff9b::1.2.3.4"}) {
    auto a = parseIPAddress(text);
    ASSERT_TRUE(a) << text;
    char buf[INET6_ADDRSTRLEN] = {0};
    // The family must follow the parsed address, as it decides whether inet_ntop reads four bytes
    // or sixteen.
    ASSERT_NE(::inet_ntop(a->v6 ? AF_INET6 : AF_INET, a->bytes.data(), buf, sizeof buf), nullptr);
    EXPECT_EQ(a->text(), buf) << text;
  }
}

}  // namespace
}  // namespace ovk
