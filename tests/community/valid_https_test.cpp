/*
 * Checks two address filters against tables of accepted and refused spellings. validNetworkHTTPS
 * is the strict one: besides HTTPS and a host without user information it wants port 443, a
 * limited length, and a host that is neither local nor written in a form that could turn into a
 * local one. openableLink only looks at scheme, host and user information. Both take plain text
 * and do no network access here, so a new rule needs just a new row.
 */
#include "community/valid_https.h"

#include <gtest/gtest.h>

#include <string>


namespace ovk::community {
namespace {

// Shared by both tables; the address also serves as the failure message, so no row needs a name.
struct AddressCase {
  std::string address;
  bool accepted;
};

std::string ofLength(std::size_t n) {
  // The head is 20 characters, so ofLength(2048) adds 2028 and gives the longest address accepted,
  // and 2049 is the first refused. An n below 20 would wrap the unsigned subtraction around and
  // ask for a huge string.
  std::string head = "https://example.com/";
  return head + std::string(n - head.size(), 'a');
}

// Range edges are tested from both sides: 172.16 to 172.31 is private while 172.15 and 172.32 are
// not, and fe80::/10 ends at febf, so fec0 passes. IPv4 addresses mapped into IPv6 are judged by
// the inner address: ::ffff:7f00:1 is 127.0.0.1.
TEST(ValidNetworkHTTPS, Table) {
  const AddressCase cases[] = {
      {"https://example.com/launcher-config.json", true},
      {"HTTPS://example.com/x", true},
      {"HtTpS://example.com/x", true},
      {"http://example.com/x", false},
      {"ftp://example.com/x", false},
      {"", false},
      {ofLength(2048), true},
      {ofLength(2049), false},
      // Characters refused even where a browser would take them.
      {"https://example.com/a b", false},
      {"https://example.com/a\tb", false},
      {"https://example.com/a\\b", false},
      {"https://example.com/a'b", false},
      {"https://example.com/a\"b", false},
      {"https://example.com/<b>", false},
      {"https://example.com/a\nb", false},
      {"https://example.com/a\rb", false},
      // Not an absolute URL with an authority.
      {"example.com/x", false},
      {"https:/example.com/x", false},
      {"https:example.com", false},
      {"https://", false},
      {"https:///path", false},
      // User information, even empty.
      {"https://user@example.com/", false},
      {"https://user:pw@example.com/", false},
      {"https://@example.com/", false},
      // Fragment: only an empty one.
      {"https://example.com/x#", true},
      {"https://example.com/x#top", false},
      // Port.
      {"https://example.com:443/x", true},
      {"https://example.com:8443/x", false},
      {"https://example.com:80/x", false},
      {"https://203.0.113.10:443/", true},
      // Local names.
      {"https://localhost/x", false},
      {"https://LocalHost/x", false},
      {"https://localhost./x", false},
      {"https://api.localhost/x", false},
      {"https://a.b.LOCALHOST/x", false},
      {"https://notlocalhost/x", true},
      {"https://localhost.example.com/x", true},
      // IP literals.
      {"https://203.0.113.10/x", true},
      {"https://8.8.8.8/", true},
      {"https://127.0.0.1/x", false},
      {"https://127.8.9.10/x", false},
      {"https://10.1.2.3/x", false},
      {"https://172.16.0.1/x", false},
      {"https://172.31.255.255/x", false},
      {"https://172.32.0.1/x", true},
      {"https://172.15.0.1/x", true},
      {"https://192.168.0.10/x", false},
      {"https://169.254.1.1/x", false},
      {"https://0.0.0.0/x", false},
      {"https://[::1]/x", false},
      {"https://[::]/x", false},
      {"https://[fe80::1]/x", false},
      {"https://[febf::1]/x", false},
      {"https://[fec0::1]/x", true},
      {"https://[fc00::1]/x", false},
      {"https://[fd12:3456::1]/x", false},
      {"https://[::ffff:127.0.0.1]/x", false},
      {"https://[::ffff:7f00:1]/x", false},
      {"https://[::ffff:192.168.1.1]/x", false},
      {"https://[::ffff:203.0.113.10]/x", true},
      {"https://[2001:db8::1]/x", true},
      {"https://[2001:db8::1]:443/x", true},
      {"https://[2001:db8::1]:8443/x", false},
      // Numeric spellings that still mean a loopback address.
      {"https://2130706433/x", false},
      {"https://127.1/x", false},
      {"https://0x7f.0.0.1/x", false},
      {"https://%31%32%37.0.0.1/x", false},
      {"https://[fe80::1%25eth0]/x", false},
      {"https://[::ffff:127.0.0.1]:443/x", false},
      // Every spelling inet_aton takes is a literal, judged as the address
      // the resolver makes of it.
      {"https://0177.0.0.1/x", false},
      {"https://0x7f000001/x", false},
      {"https://017700000001/x", false},
      {"https://10.66051/x", false},
      {"https://192.168.257/x", false},
      {"https://0xA9.0xFE.1.1/x", false},
      {"https://203.0.113.010/x", true},
      {"https://0xcb.0.113.10/x", true},
      // The host as written holds escapes or bytes >= 0x80: libcurl and IDN
      // would turn them into another host than the one judged here.
      {"https://%30177.0.0.1/", false},
      {"https://loc%61lhost/x", false},
      {"https://example.com%2F/x", false},
      {"https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", false},  // fullwidth digits
      {"https://127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1/", false},  // ideographic full stops
      {"https://ex\xC3\xA4mple.com/x", false},
      {"https://example.com/a%20b?q=%C3%A4", true},  // escapes outside the authority are fine
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validNetworkHTTPS(c.address), c.accepted) << c.address;
  }
}

TEST(OpenableLink, HTTPSWithHostAndNoUser) {
  // Port 8443 passes here though validNetworkHTTPS refuses it. The scheme is still compared
  // without regard to case, and script addresses fail because they are not HTTPS.
  const AddressCase cases[] = {
      {"https://discord.gg/orvanel", true},
      {"HTTPS://discord.gg/orvanel", true},
      {"https://discord.gg:8443/x", true},
      {"http://discord.gg/orvanel", false},
      {"https://user@discord.gg/", false},
      {"https:///nohost", false},
      {"https:", false},
      {"", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(openableLink(c.address), c.accepted) << c.address;
}

}  // namespace
}  // namespace ovk::community
