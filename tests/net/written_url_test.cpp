#include "net/written_url.h"

#include <gtest/gtest.h>

#include <string>

namespace ovk::net {
namespace {

// What the one reader makes of a URL: every address check takes its host
// from here, so a table of spellings pins down where the host begins and
// ends for all of them at once.
TEST(ReadWrittenURL, AuthorityHostAndPortAsWritten) {
  struct Case {
    std::string text;
    std::string authority, host, port;
    bool bracketed, userInfo, encoded;
  };
  const Case cases[] = {
      // Host and port; the scheme's case is folded, the host's is kept.
      {"HTTPS://Example.COM/x", "Example.COM", "Example.COM", "", false, false, false},
      {"https://example.com:443/x?q#", "example.com:443", "example.com", "443", false, false, false},
      {"https://example.com:/x", "example.com:", "example.com", "", false, false, false},
      // User information, even an empty one.
      {"https://user:pw@example.com:8443", "user:pw@example.com:8443", "example.com", "8443", false, true, false},
      {"https://@example.com/", "@example.com", "example.com", "", false, true, false},
      // An IPv6 literal loses its brackets; without zones read apart, a
      // zone's "%" is one more escape.
      {"https://[2001:db8::1]:443/x", "[2001:db8::1]:443", "2001:db8::1", "443", true, false, false},
      {"https://[fe80::1%25eth0]/x", "[fe80::1%25eth0]", "fe80::1%25eth0", "", true, false, true},
      // Escapes and bytes >= 0x80 in the authority, not elsewhere.
      {"https://127.0.0.%31/x", "127.0.0.%31", "127.0.0.%31", "", false, false, true},
      {"https://ex\xC3\xA4mple.com/x", "ex\xC3\xA4mple.com", "ex\xC3\xA4mple.com", "", false, false, true},
      {"https://example.com/a%20b?q=%C3%A4", "example.com", "example.com", "", false, false, false},
      // The authority ends at the query or fragment.
      {"https://example.com?x=@evil.test", "example.com", "example.com", "", false, false, false},
      {"https://example.com#@evil.test", "example.com", "example.com", "", false, false, false},
      {"https:///path", "", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    auto w = readWrittenURL(c.text);
    ASSERT_TRUE(w) << c.text;
    EXPECT_EQ(w->scheme, "https") << c.text;
    EXPECT_EQ(w->authority, c.authority) << c.text;
    EXPECT_EQ(w->host, c.host) << c.text;
    EXPECT_EQ(w->port, c.port) << c.text;
    EXPECT_EQ(w->bracketed, c.bracketed) << c.text;
    EXPECT_EQ(w->hasUserInfo, c.userInfo) << c.text;
    EXPECT_EQ(w->encoded, c.encoded) << c.text;
    EXPECT_FALSE(w->zone) << c.text;
  }
  // Only a URL whose scheme is followed by "//" has an authority; a "://"
  // further on (in the path or query) is not one.
  for (const char* text : {"example.com/x", "https:/example.com/x?u=https://other.test/", "https:example.com",
                           "://example.com", "", "https://exa mple.com/"}) {
    EXPECT_FALSE(readWrittenURL(text)) << text;
  }
  EXPECT_TRUE(readWrittenURL("https://example.com/#")->hasFragment == false);
  EXPECT_TRUE(readWrittenURL("https://example.com/#top")->hasFragment);
}

// Read with zones, a bracketed host's zone stands apart: the host is the
// address, and the zone's own bytes do not make the authority encoded.
TEST(ReadWrittenURL, ZonesReadApartWhenAsked) {
  struct Case {
    std::string text, host;
    std::optional<std::string> zone;
    bool encoded;
  };
  const Case cases[] = {
      {"https://[fe80::1%25eth0]/x", "fe80::1", "eth0", false},
      {"https://[fe80::1%25eth0]:443/x", "fe80::1", "eth0", false},
      {"https://[fe80::1%25%65th0]/x", "fe80::1", "%65th0", false},
      {"https://[2001:db8::1]/x", "2001:db8::1", std::nullopt, false},
      {"https://ex%61mple.com/x", "ex%61mple.com", std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto w = readWrittenURL(c.text, {.zones = true});
    if (!w) {
      // libcurl may refuse a spelling outright; then no check reads it either.
      EXPECT_FALSE(readWrittenURL(c.text)) << c.text;
      continue;
    }
    EXPECT_EQ(w->host, c.host) << c.text;
    EXPECT_EQ(w->zone, c.zone) << c.text;
    EXPECT_EQ(w->encoded, c.encoded) << c.text;
  }
}

}  // namespace
}  // namespace ovk::net
