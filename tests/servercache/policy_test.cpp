/*
 * Tests the address policy at three levels: the text of a URL, a resolved IP address, and whole
 * client requests with their redirects. Client tests swap the resolver and dialer, either for a
 * canary that must never be connected to or for a local HTTPS server that answers under invented
 * host names and records lookups and dials. Expected errors have the form GET "url": reason, where
 * the url is the hop that failed, so they also show how far a chain got.
 */
#include "servercache/policy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "canary.h"
#include "env_override.h"
#include "https_server.h"
#include "servercache/cache_client.h"
#include "under_wine.h"

namespace ovk::servercache {
namespace {

using test::CanaryListener;
using test::HttpsServer;

std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }

TEST(CacheHTTPS, AddressTable) {
  const std::string https(kMsgNotPublicHTTPS), literal(kMsgIPLiteral), local(kMsgLocalHost);
  std::string long2048 = "https://cdn.example.test/";
  // Pads the URL to exactly 2048 characters, the longest accepted; the table then adds one more to
  // cross the limit.
  long2048 += std::string(2048 - long2048.size(), 'a');
  struct Case {
    std::string url, want;
  };
  const Case cases[] = {
      {"https://cdn.example.test/pkg.zip", "ok"},
      {"HTTPS://cdn.example.test/pkg.zip", "ok"},
      {"https://cdn.example.test:1/x?q=1", "ok"},
      {"https://cdn.example.test/x#", "ok"},
      {long2048, "ok"},
      {long2048 + "a", https},
      {"", https},
      {"not a url", https},
      {"http://cdn.example.test/x", https},
      {"ftp://cdn.example.test/x", https},
      {"https://user@cdn.example.test/x", https},
      {"https://user:pw@cdn.example.test/x", https},
      {"https://@cdn.example.test/x", https},
      {"https://cdn.example.test/x#part", https},
      {"https:///x", https},
      {"https://:443/x", https},
      {"https:/x", https},
      {"https:x", https},
      // The host libcurl would dial (127.0.0.1) is not the one after a later "://".
      {"https:/127.0.0.1/x?from=https://cdn.example.test/", https},
      {"https:127.0.0.1/x#https://cdn.example.test/", https},
      {"https://[]/x", https},
      {"https://127.0.0.1/x", literal},
      {"https://127.0.0.1:8443/x", literal},
      {"https://8.8.8.8/x", literal},
      {"https://[::1]/x", literal},
      {"https://[::1]:8443/x", literal},
      {"https://[2001:db8::1]/x", literal},
      // Numeric hosts: four dotted decimal parts and IPv6 are literals; a
      // dotless one is a single-label name; every other spelling a resolver
      // reads as a number is a literal too.
      {"https://2130706433/x", local},
      {"https://0x7f000001/x", local},
      {"https://127.1/x", literal},
      {"https://0x7f.0.0.1/x", literal},
      {"https://0177.0.0.1/x", literal},
      {"https://127.0.0.01/x", literal},
      {"https://127.0.0.1./x", literal},
      {"https://10.66051/x", literal},
      {"https://[::ffff:127.0.0.1]/x", literal},
      // Escapes or bytes >= 0x80 in the host as written: libcurl and IDN would
      // turn them into another host than the one judged.
      {"https://127.0.0.%31/x", https},
      {"https://%30177.0.0.1/x", https},
      {"https://loc%61lhost/x", https},
      {"https://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/x", https},  // fullwidth digits
      {"https://127\xE3\x80\x82"
       "0\xE3\x80\x82"
       "0\xE3\x80\x82"
       "1/x",
       https},  // ideographic full stops
      {"https://ex\xC3\xA4mple.com/x", https},
      {"https://cdn.example.test/a%20b?q=%C3%A4", "ok"},
      {"https://localhost/x", local},
      {"https://LocalHost:8443/x", local},
      {"https://cache.localhost/x", local},
      {"https://A.LOCALHOST/x", local},
      {"https://intranet/x", local},
      {"https://[fe80::1%25eth0]/x", local},  // a zone is no plain literal; it is judged as a dotless name
      {"https://intranet./x", "ok"},          // left to the connection step
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(cacheHTTPS(c.url)), c.want) << "url: " << c.url;
}

TEST(CacheRefusedAddress, ClassesTable) {
  struct Case {
    const char* ip;
    bool refused;
  };
  const Case cases[] = {
      {"0.0.0.0", true},
      {"::", true},
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"::1", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"192.168.0.1", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"169.254.169.254", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"224.0.0.1", true},
      {"239.255.255.250", true},
      {"ff02::1", true},
      {"ff0e::1", true},
      {"255.255.255.255", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:169.254.1.1", true},
      {"100.64.0.1", false},
      {"0.1.2.3", false},
      {"240.0.0.1", false},
      {"203.0.113.10", false},
      {"198.18.0.1", false},
      {"172.15.255.255", false},
      {"172.32.0.1", false},
      {"192.169.0.1", false},
      {"fec0::1", false},
      {"64:ff9b::102:304", false},
      {"2001:db8::1", false},
      {"::ffff:100.64.0.1", false},
  };
  for (const auto& c : cases) {
    auto ip = parseIPAddress(c.ip);
    ASSERT_TRUE(ip) << c.ip;
    EXPECT_EQ(cacheRefusedAddress(*ip), c.refused) << c.ip;
  }
}

// Options whose resolver answers `answers` for every host and whose dialer
// would connect to the canary; dials are counted.
net::GuardedClientOptions canaryOptions(std::vector<std::string> answers, CanaryListener& canary, std::atomic<int>& dials) {
  // The answers are copied into the resolver, but the canary and the counter are captured by
  // reference, so both must outlive a client built from these options.
  net::GuardedClientOptions o;
  o.resolver = [answers](const CancelToken&, const std::string&,
                         std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    // An empty list of answers yields a successful lookup without addresses, which is a different
    // case from a resolver error.
    std::vector<IPAddress> out;
    for (const auto& a : answers) out.push_back(*parseIPAddress(a));
    return out;
  };
  // The target is ignored and the dial goes to the canary on loopback, so an address that slipped
  // through would show both in the counter and as an accepted connection, without traffic leaving
  // the machine.
  o.dialer = [&canary, &dials](const CancelToken& cancel, const net::DialTarget&,
                               std::chrono::milliseconds limit) -> Result<platform::Socket> {
    ++dials;
    return platform::dialTCP(*parseIPAddress("127.0.0.1"), static_cast<std::uint16_t>(canary.port()), limit,
                             [&cancel] { return cancel.canceled(); });
  };
  return o;
}

TEST(CacheClient, RefusedAnswersNeverConnect) {
  const std::vector<std::vector<std::string>> answers = {
      {"10.0.0.1"},
      {"172.20.1.1"},
      {"192.168.1.1"},
      {"127.0.0.1"},
      {"::1"},
      {"169.254.169.254"},
      {"fe80::1"},
      {"fd00::1"},
      {"224.0.0.251"},
      {"ff02::fb"},
      {"255.255.255.255"},
      {"0.0.0.0"},
      {"::"},
      {"::ffff:127.0.0.1"},
      {"::ffff:192.168.0.10"},
      {"203.0.113.7", "10.0.0.1"},  // one private answer among public ones refuses the host
      {"2001:db8::5", "198.51.100.1", "fd00::9"},
  };
  CanaryListener canary;
  std::atomic<int> dials{0};
  for (const auto& a : answers) {
    // A new client per row keeps one row's state from affecting the next, while the canary and
    // counter are shared, so the two checks after the loop cover the whole table.
    auto client = cacheHTTPClient(std::chrono::seconds(5), canaryOptions(a, canary, dials));
    auto r = client->get(CancelToken(), {"https://cdn.example.test/pkg.zip", {}});
    ASSERT_FALSE(r) << a[0];
    // The message alone would not prove that nothing was dialled first; the zero counts below do.
    EXPECT_EQ(r.error().message, "GET \"https://cdn.example.test/pkg.zip\": " + std::string(kMsgPrivateNetwork))
        << a[0];
  }
  EXPECT_EQ(dials.load(), 0);
  EXPECT_EQ(canary.accepted(), 0);
}

TEST(CacheClient, NoAnswerAndResolverFailure) {
  CanaryListener canary;
  std::atomic<int> dials{0};
  // The lookup succeeds with no addresses, so the client has to supply the message itself.
  auto client = cacheHTTPClient(std::chrono::seconds(5), canaryOptions({}, canary, dials));
  auto r = client->get(CancelToken(), {"https://cdn.example.test/x", {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "GET \"https://cdn.example.test/x\": " + std::string(kMsgNoPublicDNS));

  net::GuardedClientOptions o = canaryOptions({}, canary, dials);
  // Here the lookup fails, and the resolver's own text must come through behind the GET prefix.
  o.resolver = [](const CancelToken&, const std::string& host,
                  std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    return Error("lookup " + host + ": no such host");
  };
  r = cacheHTTPClient(std::chrono::seconds(5), o)->get(CancelToken(), {"https://cdn.example.test/x", {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "GET \"https://cdn.example.test/x\": lookup cdn.example.test: no such host");
  EXPECT_EQ(dials.load(), 0);
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.http().Get("/end", [this](const httplib::Request& req, httplib::Response& res) {
      // A later test sends "bytes=5-" for this three-byte body and expects status 200, so the
      // range must not be applied to the answer.
      test::ignoreRangeHandling(req);
      std::lock_guard lock(mu);
      // Only requests that reach /end are stored; redirect hops leave no entry.
      seen.push_back(req);
      res.set_content("end", "text/plain");
    });
    // Counts down to 0, sending odd numbers to host a and even ones to b. /hop/4 thus leads to
    // b/hop/3, a/hop/2, b/hop/1 and a/hop/0: four redirects, with the host changing at each.
    server.http().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) return res.set_content("arrived", "text/plain");
      const char* host = n % 2 ? "a.example.test" : "b.example.test";
      res.set_redirect("https://" + std::string(host) + "/hop/" + std::to_string(n - 1), 302);
    });
    // Callers must escape the target for use in a query, or an "&" or "#" inside it would cut it
    // short.
    server.http().Get("/to", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("target"), std::stoi(req.get_param_value("code")));
    });
    server.start();
  }

  Result<net::Response> get(const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {},
                           net::GuardedClientOptions o = {}) {
    // Options without a resolver count as not given and are replaced as a whole by the server's,
    // so a test that changes only one setting must start from server.options().
    if (!o.resolver) o = server.options();
    // The client handle is dropped when this returns, while callers go on to read the body, so the
    // response has to remain readable without it.
    return cacheHTTPClient(std::chrono::seconds(20), o)->get(CancelToken(), {url, std::move(headers)});
  }

  // Reads until the end or an error. An error is not reported, but it leaves the text short, so
  // the caller's comparison fails.
  static std::string bodyOf(net::Response& r) {
    std::string out;
    char buf[256];
    for (;;) {
      auto n = r.body->read(buf, sizeof buf);
      if (!n || *n == 0) return out;
      out.append(buf, *n);
    }
  }

  HttpsServer server;
  std::mutex mu;
  std::vector<httplib::Request> seen;
};

TEST_F(ServerTest, SharedAddressSpaceIsConnected) {
  auto o = server.options();
  o.resolver = [](const CancelToken&, const std::string&, std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*parseIPAddress("100.64.0.1")};
  };
  auto r = get("https://cdn.example.test/end", {}, o);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(bodyOf(*r), "end");
  EXPECT_EQ(server.dials(), std::vector<std::string>{"100.64.0.1:443"});
}

TEST_F(ServerTest, FourRedirectsFollowedFifthRefused) {
  auto r = get("https://cdn.example.test/hop/4");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  // The response carries the address of the last hop, not the one requested.
  EXPECT_EQ(r->url, "https://a.example.test/hop/0");
  EXPECT_EQ(bodyOf(*r), "arrived");
  // Every hop to a new connection went through the guarded step again.
  EXPECT_EQ(server.lookups(), (std::vector<std::string>{"cdn.example.test", "b.example.test", "a.example.test",
                                                        "b.example.test", "a.example.test"}));

  // Starting at 5 makes a/hop/0 the target of the fifth redirect. The error names that target,
  // though the refusal comes before it is fetched.
  r = get("https://cdn.example.test/hop/5");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "GET \"https://a.example.test/hop/0\": " + std::string(kMsgTooManyRedirects));
}

TEST_F(ServerTest, RedirectTargetsJudgedByAddressTest) {
  struct Case {
    std::string target, want;
  };
  const Case cases[] = {
      {"http://cdn.example.test/end", std::string(kMsgNotPublicHTTPS)},
      {"https://127.0.0.1/end", std::string(kMsgIPLiteral)},
      {"https://[::1]/end", std::string(kMsgIPLiteral)},
      {"https://intranet/end", std::string(kMsgLocalHost)},
      {"https://cache.localhost/end", std::string(kMsgLocalHost)},
  };
  // The address rules must hold for each redirect status, since 307 and 308 differ from the others
  // in how the method is kept. The error names the target, which shows that the first hop was
  // allowed and the redirect refused.
  for (const char* code : {"301", "302", "303", "307", "308"}) {
    for (const auto& c : cases) {
      auto r = get("https://cdn.example.test/to?code=" + std::string(code) + "&target=" + test::queryEscape(c.target));
      ASSERT_FALSE(r) << c.target;
      EXPECT_EQ(r.error().message, "GET \"" + c.target + "\": " + c.want);
    }
  }
  // A redirect to a name whose answer is private is refused at its connection.
  auto o = server.options();
  auto base = o.resolver;
  // Only the mirror gets a private answer; other names go to the server's resolver, so the first
  // hop still works. The target's text is a valid public name, so the address test on the URL
  // cannot catch it.
  o.resolver = [base](const CancelToken& t, const std::string& host,
                      std::chrono::milliseconds limit) -> Result<std::vector<IPAddress>> {
    if (host == "mirror.example.test") return std::vector<IPAddress>{*parseIPAddress("10.9.9.9")};
    return base(t, host, limit);
  };
  auto r = get("https://cdn.example.test/to?code=302&target=https%3A%2F%2Fmirror.example.test%2Fend", {}, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "GET \"https://mirror.example.test/end\": " + std::string(kMsgPrivateNetwork));
}

TEST_F(ServerTest, HeadersTravelWithRedirectsAndNothingElseIsAdded) {
  // The redirect changes host, which is where a client might drop or rewrite headers.
  auto r = get("https://cdn.example.test/to?code=302&target=https%3A%2F%2Fmirror.example.test%2Fend",
               {{"Range", "bytes=5-"}, {"Cache-Control", "no-cache"}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  std::lock_guard lock(mu);
  // Exactly one entry means that the request inspected below is the one made after the redirect.
  ASSERT_EQ(seen.size(), 1u);
  const auto& req = seen[0];
  EXPECT_EQ(req.get_header_value("Range"), "bytes=5-");
  EXPECT_EQ(req.get_header_value("Cache-Control"), "no-cache");
  // Host must follow the new URL while the caller's own headers stay the same.
  EXPECT_EQ(req.get_header_value("Host"), "mirror.example.test");
  // libcurl sends an Accept header by default, so its absence has to be arranged by the client.
  for (const char* absent : {"Accept-Encoding", "Accept", "User-Agent", "Authorization", "Cookie"}) {
    EXPECT_FALSE(req.has_header(absent)) << absent;
  }
}

TEST_F(ServerTest, EnvironmentProxyIsIgnored) {
  CanaryListener proxy;
  const std::string addr = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Both spellings are set because proxy variables are read in lower and upper case. They name a
  // live listener, so a client that obeyed them would be counted there.
  test::EnvOverride env({{"https_proxy", addr}, {"HTTPS_PROXY", addr}, {"all_proxy", addr}, {"ALL_PROXY", addr}});
  auto r = get("https://cdn.example.test/end");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(proxy.accepted(), 0);
}

// The connection is pinned to a checked address, yet TLS is still verified
// against the URL's host name.
TEST_F(ServerTest, TLSVerifiesTheHostName) {
  // The server's resolver and dialer still lead this name to the test server, so the certificate's
  // names are what stands in the way.
  auto r = get("https://other.example.org/end");  // not a name on the server's certificate
  ASSERT_FALSE(r);
  // rfind with position 0 tests for a prefix. The TLS library's wording differs between platforms,
  // so only the part before it is compared.
  EXPECT_EQ(r.error().message.rfind("GET \"https://other.example.org/end\": ", 0), 0u) << r.error().message;

  // Without the test CA the platform's trust store has no reason to trust
  // the server. Wine's Schannel checks no server certificate by itself, so
  // under Wine only the check against a given CA file can be seen.
  if (test::runningUnderWine()) return;
  auto o = server.options();
  // With no CA file given, verification falls back to the platform's trust store.
  o.caFile.clear();
  r = get("https://cdn.example.test/end", {}, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("GET \"https://cdn.example.test/end\": ", 0), 0u) << r.error().message;
}

TEST_F(ServerTest, AddressesTriedInOrderUntilOneConnects) {
  auto o = server.options();
  // Taken before the dialer is replaced, so the replacement can pass the last address on to the
  // real one.
  auto connect = o.dialer;
  std::vector<std::string> tried;
  o.resolver = [](const CancelToken&, const std::string&, std::chrono::milliseconds) -> Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*parseIPAddress("203.0.113.1"), *parseIPAddress("2001:db8::2"),
                                  *parseIPAddress("203.0.113.3")};
  };
  o.dialer = [&tried, connect](const CancelToken& t, const net::DialTarget& target,
                               std::chrono::milliseconds limit) -> Result<platform::Socket> {
    tried.push_back(target.text);
    // An attempt gets the full connect timeout, not what the earlier ones left over.
    EXPECT_EQ(limit, std::chrono::milliseconds(net::kConnectTimeout));
    if (target.text != "203.0.113.3:443") return Error("dial tcp " + target.text + ": connection refused");
    return connect(t, target, limit);
  };
  auto r = get("https://cdn.example.test/end", {}, o);
  ASSERT_TRUE(r) << r.error().message;
  // The resolver's order is kept, with no preference for an address family, and an IPv6 address is
  // written in brackets before its port.
  EXPECT_EQ(tried, (std::vector<std::string>{"203.0.113.1:443", "[2001:db8::2]:443", "203.0.113.3:443"}));

  // When every attempt fails, the last attempt's error is the answer.
  tried.clear();
  o.dialer = [&tried](const CancelToken&, const net::DialTarget& target,
                      std::chrono::milliseconds) -> Result<platform::Socket> {
    tried.push_back(target.text);
    return Error("dial tcp " + target.text + ": connection refused");
  };
  r = get("https://cdn.example.test:8443/end", {}, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(tried.size(), 3u);
  // The third address is named because its error came last, and port 8443 shows that the URL's
  // port reaches the dial target.
  EXPECT_EQ(r.error().message,
            "GET \"https://cdn.example.test:8443/end\": dial tcp 203.0.113.3:8443: connection refused");
}

TEST(PlatformNet, ParseAndDialLoopback) {
  // Every spelling a resolver reads as a number; dotted decimal is one of them.
  EXPECT_EQ(parseIPAddress("127.1")->text(), "127.0.0.1");
  // A hexadecimal part is read as its value, 0x7f being 127. In the short form "127.1" the last
  // part fills the remaining three bytes, which gives 127.0.0.1.
  EXPECT_EQ(parseIPAddress("0x7f.0.0.1")->text(), "127.0.0.1");
  // This test is stricter than the parser: it wants four decimal parts without leading zeros, so
  // it tells plain literals from other numeric spellings.
  EXPECT_FALSE(isDottedDecimalIPv4("127.1"));
  EXPECT_FALSE(isDottedDecimalIPv4("127.0.0.01"));
  EXPECT_TRUE(isDottedDecimalIPv4("127.0.0.1"));
  EXPECT_FALSE(parseIPAddress("fe80::1%eth0"));
  EXPECT_FALSE(parseIPAddress("example.test"));
  EXPECT_EQ(parseIPAddress("::ffff:10.0.0.1")->text(), "::ffff:10.0.0.1");
  EXPECT_EQ(parseIPAddress("2001:0db8:0::1")->text(), "2001:db8::1");

  CanaryListener listener;
  auto lo = *parseIPAddress("127.0.0.1");
  auto s = platform::dialTCP(lo, static_cast<std::uint16_t>(listener.port()), std::chrono::seconds(5), nullptr);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(listener.accepted(), 1);
  // The callback reports cancellation from the start. A loopback connection may still complete
  // before it is asked, so success is accepted as well.
  auto c =
      platform::dialTCP(lo, static_cast<std::uint16_t>(listener.port()), std::chrono::seconds(5), [] { return true; });
  // Either refused at once or cancelled; never a hang.
  if (!c) {
    EXPECT_TRUE(c.error().canceled() || !c.error().message.empty());
  }

  // Uses the system's own resolver. Whichever loopback addresses it returns, IPv4 or IPv6, the
  // policy must refuse them.
  auto addrs = platform::resolveHost("localhost", std::chrono::seconds(30), nullptr);
  ASSERT_TRUE(addrs) << addrs.error().message;
  ASSERT_FALSE(addrs->empty());
  for (const auto& a : *addrs) EXPECT_TRUE(cacheRefusedAddress(a)) << a.text();
}

}  // namespace
}  // namespace ovk::servercache
