/*
 * Checks which values of a remote configuration may replace the built-in ones. mergeNetworkConfig
 * takes a base object and a remote one and returns the merged object with the list of keys it
 * refused; the tests feed it the parsed defaults and small remote copies. A table walks each
 * replaceable key along both sides of its limits, and a last test covers whole-value replacement,
 * keys that stay fixed and the order of the refused list. The text rule and the defaults
 * themselves are tested on their own first, since the merge cases build on both.
 */
#include "community/config_merge.h"

#include <gtest/gtest.h>

#include <functional>

#include "community/default_config.h"

namespace ovk::community {
namespace {

using nlohmann::json;

// Parses the defaults afresh on each call, so a test can change its copy, or compare against a new
// one to show that nothing was altered.
json base() { return json::parse(defaultConfigBytes()); }

// Repeats a whole string, not a character, so a multi-byte code point can be repeated intact: 60
// copies of a 2-byte one give 120 bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A news entry that passes every rule. Cases change one field of it, so a refusal can only come
// from that field.
json newsEntry() { return {{"day", "12"}, {"month", "Desember"}, {"title", "Pembaruan"}, {"body", "Server dibuka."}}; }

// A remote copy whose one news entry is the valid one changed.
json oneNews(const std::function<void(json&)>& change) {
  // The change is made on a private copy, and the braces below wrap the entry in a one-element
  // list.
  json e = newsEntry();
  change(e);
  return {{"news", {e}}};
}

// Builds n links named k0, k1 and so on. The names and the blank addresses are valid by
// themselves, so only the number of links can get the object refused.
json linksWith(int n) {
  json l = json::object();
  for (int i = 0; i < n; ++i) l["k" + std::to_string(i)] = "";
  return l;
}

TEST(NetworkText, CountsCodePointsAndRefusesLineBreaks) {
  struct Case {
    json value;
    std::size_t max;
    bool ok;
  };
  // The limit counts code points, and empty text is refused whatever the limit. A tab passes,
  // while line feed, carriage return and NUL do not. The NUL case gives its length explicitly,
  // because a plain literal would end at the NUL and test just "a". Values that are not strings
  // are refused rather than converted.
  const Case cases[] = {
      {"a", 1, true},
      {"", 60, false},
      {repeat("a", 60), 60, true},
      {repeat("a", 61), 60, false},
      {repeat("\xC3\xA9", 60), 60, true},        // 120 bytes, 60 code points
      {repeat("\xF0\x9F\x8C\xB2", 4), 4, true},  // four 4-byte code points
      {repeat("\xF0\x9F\x8C\xB2", 5), 4, false},
      {"a\nb", 60, false},
      {"a\rb", 60, false},
      {json(std::string("a\0b", 3)), 60, false},
      {"a\tb", 60, true},
      {42, 60, false},
      {nullptr, 60, false},
  };
  for (const auto& c : cases) EXPECT_EQ(networkText(c.value, c.max), c.ok) << c.value.dump();
}

TEST(DefaultConfig, CarriesTheBuildSettingsAndTheTwoGates) {
  json d = base();
  EXPECT_EQ(d["serverName"], "Orvanel Senmire");
  EXPECT_EQ(d["gatesFromLocal"], true);
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(d["gates"].size(), 2u);
  // Whole objects are compared, so a gate with an additional field fails as well.
  EXPECT_EQ(d["gates"][0], json({{"id", "main"}, {"name", "Orvanel"}, {"connect", gateMainAddress()}}));
  EXPECT_EQ(d["gates"][1], json({{"id", "second"}, {"name", "Jakarta"}, {"connect", gateSecondAddress()}}));
  EXPECT_TRUE(gateMainAddress().ends_with(":30120"));
  EXPECT_EQ(d["cachePackage"], json({{"manifestUrl", ""}}));
  EXPECT_EQ(d["news"], json::array());
  // The keys must be present and blank. Indexing a missing key in a mutable JSON object yields
  // null, which is not equal to "".
  for (const char* k : {"tiktok", "rules", "store"}) EXPECT_EQ(d["links"][k], "");
  for (const char* k : {"configUrl", "authUrl", "discordInvite"}) EXPECT_TRUE(d[k].is_string()) << k;
  // The defaults must pass the same rules a remote copy does.
  EXPECT_TRUE(mergeNetworkConfig(json::object(), d).skipped.empty());
}

TEST(MergeNetworkConfig, EachKeyByItsRule) {
  struct Case {
    const char* name;
    json remote;
    bool taken;
  };
  // Each remote object holds exactly one key, because the loop takes the first key as the one
  // under test. Limits come in pairs: a name of 60 passes and 61 fails, an invite of 32 passes and
  // 33 fails, 20 links or news entries pass and 21 fail. A link key of "a" plus 31 letters is the
  // longest allowed, at 32.
  const Case cases[] = {
      {"name", {{"serverName", "Orvanel Baru"}}, true},
      {"name 60", {{"serverName", repeat("n", 60)}}, true},
      {"name empty", {{"serverName", ""}}, false},
      {"name 61", {{"serverName", repeat("n", 61)}}, false},
      {"name line feed", {{"serverName", "a\nb"}}, false},
      {"name number", {{"serverName", 5}}, false},
      {"name null", {{"serverName", nullptr}}, false},
      {"invite", {{"discordInvite", "Abc-123"}}, true},
      {"invite empty", {{"discordInvite", ""}}, true},
      {"invite 32", {{"discordInvite", repeat("a", 32)}}, true},
      {"invite 33", {{"discordInvite", repeat("a", 33)}}, false},
      {"invite underscore", {{"discordInvite", "a_b"}}, false},
      {"invite trailing newline", {{"discordInvite", "abc\n"}}, false},
      {"cache empty url", {{"cachePackage", {{"manifestUrl", ""}}}}, true},
      {"cache url and more", {{"cachePackage", {{"manifestUrl", "https://cdn.example.com/m.json"}, {"x", 1}}}}, true},
      {"cache empty object", {{"cachePackage", json::object()}}, false},
      {"cache http", {{"cachePackage", {{"manifestUrl", "http://cdn.example.com/m.json"}}}}, false},
      {"cache private", {{"cachePackage", {{"manifestUrl", "https://10.0.0.1/m.json"}}}}, false},
      {"cache not object", {{"cachePackage", "https://cdn.example.com/m.json"}}, false},
      {"links", {{"links", {{"discord", "https://discord.gg/x"}, {"rules", ""}}}}, true},
      {"links empty", {{"links", json::object()}}, true},
      {"links 20", {{"links", linksWith(20)}}, true},
      {"links 21", {{"links", linksWith(21)}}, false},
      {"links capital key", {{"links", {{"Discord", "https://discord.gg/x"}}}}, false},
      {"links key 32", {{"links", {{"a" + repeat("b", 31), ""}}}}, true},
      {"links key 33", {{"links", {{"a" + repeat("b", 32), ""}}}}, false},
      {"links key digit first", {{"links", {{"1a", ""}}}}, false},
      {"links http", {{"links", {{"discord", "https://discord.gg/x"}, {"web", "http://example.com"}}}}, false},
      {"links null value", {{"links", {{"discord", nullptr}}}}, false},
      {"links list", {{"links", json::array()}}, false},
      {"news empty", {{"news", json::array()}}, true},
      {"news one", {{"news", {newsEntry()}}}, true},
      {"news extra keys", oneNews([](json& e) { e["img"] = 1; }), true},
      {"news 20", {{"news", json(std::vector<json>(20, newsEntry()))}}, true},
      {"news 21", {{"news", json(std::vector<json>(21, newsEntry()))}}, false},
      {"news no body", oneNews([](json& e) { e.erase("body"); }), false},
      {"news day 5", oneNews([](json& e) { e["day"] = "12345"; }), false},
      {"news month 13", oneNews([](json& e) { e["month"] = repeat("m", 13); }), false},
      {"news title 81", oneNews([](json& e) { e["title"] = repeat("t", 81); }), false},
      {"news body 300", oneNews([](json& e) { e["body"] = repeat("b", 300); }), true},
      {"news body 301", oneNews([](json& e) { e["body"] = repeat("b", 301); }), false},
      {"news entry not object", {{"news", {"x"}}}, false},
      {"news object", {{"news", json::object()}}, false},
  };
  // Const, so indexing it never adds a key; a key used in the table must therefore exist in the
  // defaults.
  const json b = base();
  for (const auto& c : cases) {
    auto key = c.remote.begin().key();
    auto r = mergeNetworkConfig(b, c.remote);
    if (c.taken) {
      // An accepted value arrives unchanged, including fields no rule knows, such as "x" in the
      // cache package or "img" in a news entry.
      EXPECT_EQ(r.merged[key], c.remote[key]) << c.name;
      EXPECT_TRUE(r.skipped.empty()) << c.name;
    } else {
      // One bad part refuses the whole value: a good discord link beside an http one is dropped
      // with it and the default links stay.
      EXPECT_EQ(r.merged[key], b[key]) << c.name;
      EXPECT_EQ(r.skipped, std::vector<std::string>{key}) << c.name;
    }
  }
}

TEST(MergeNetworkConfig, WholeValuesFixedKeysAndSkippedOrder) {
  const json b = base();
  // The JSON library keeps object keys sorted, so the merge sees cachePackage, news, serverName,
  // whatever order is written here.
  json remote = {
      {"news", json::object()},                            // skipped
      {"links", {{"discord", "https://discord.gg/new"}}},  // taken whole
      {"serverName", ""},                                  // skipped
      {"cachePackage", json::object()},                    // skipped
      {"gates", json::array()},                            // never taken
      {"configUrl", "https://evil.example.com/c.json"},    // never taken
      {"authUrl", "https://evil.example.com"},             // never taken
      {"gatesFromLocal", false},                           // never taken
      {"other", 1},                                        // never taken
  };
  auto r = mergeNetworkConfig(b, remote);
  // The refused keys come in the merge's own order, neither alphabetical nor as written above.
  // Fixed and unknown keys are ignored without being listed.
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"serverName", "cachePackage", "news"}));
  EXPECT_EQ(r.merged["links"], json({{"discord", "https://discord.gg/new"}}));  // not key by key
  // Covers both reasons for keeping the base value: the first four keys are never replaceable, the
  // last three were refused here.
  for (const char* k : {"gates", "configUrl", "authUrl", "gatesFromLocal", "serverName", "news", "cachePackage"})
    EXPECT_EQ(r.merged[k], b[k]) << k;
  EXPECT_FALSE(r.merged.contains("other"));
  EXPECT_EQ(b, base());  // the base object is not changed

  auto none = mergeNetworkConfig(b, json::object());
  // An empty remote copy is valid and changes nothing.
  EXPECT_EQ(none.merged, b);
  EXPECT_TRUE(none.skipped.empty());
}

}  // namespace
}  // namespace ovk::community
