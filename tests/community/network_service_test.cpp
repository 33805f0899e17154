/*
 * Drives a NetworkService through a scripted client, a store that can refuse writes and a clock
 * moved by hand, so configuration loads, status polls and Discord counts run without a network or
 * real waiting. The tests put client answers and stored values in place before starting the
 * service, because starting it sets off a configuration load in the background. They then compare
 * the returned JSON with what the store and the client recorded. Times are offsets from kT0, the
 * clock's first reading. The rules for a status document are also checked directly, by altering
 * one valid document per row.
 */
#include "community/network_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "community/server_status.h"
#include "fakes.h"

namespace ovk::community {
namespace {

using nlohmann::json;
using testing::FakeClient;
using testing::kConfigURL;
using testing::kT0;
using testing::ServiceFixture;
using testing::shippedDefaults;

// The baseline that other tests alter, so it has to pass validServerStatus as it stands: 12
// players stay under the max of 64, and the two gates cover both a numeric and a null ping. Parsed
// anew on each call, so a caller can change its copy freely. The rule table edits gates[0],
// gates[1] and providers[0] and needs them to exist.
json validStatus() {
  return json::parse(R"({
    "ts": 1765800000, "server": {"online": true, "players": 12, "max": 64, "uptime": "3h"},
    "gates": [{"id": "utama", "status": "ok", "ping_ms": 21}, {"id": "jakarta", "status": "warn", "ping_ms": null}],
    "providers": [{"id": "telkom", "label": "Telkomsel", "saran": "jakarta"}]
  })");
}

// Has the signature of a client handler, so it can be given to route() directly. It carries
// ErrorKind::Timeout, and the status test expects "Endpoint status timeout" for it, while an error
// made without a kind shows its own text.
Result<net::Response> timeoutError(const net::Request& r) {
  return Error("GET \"" + r.url + "\": Operation timed out", ErrorKind::Timeout);
}

// Started with the shipped defaults but this Discord invite, and no remote
// configuration to change it.
std::unique_ptr<NetworkService> startWithInvite(ServiceFixture& f, const std::string& invite) {
  json def = shippedDefaults();
  def["discordInvite"] = invite;
  // Has to precede start(), since the load may ask for the address at once. With nothing in the
  // store either, the failure leaves def, and so this invite, in force.
  f.client->fail(kConfigURL, Error("down"));
  return f.start(def);
}

// ---- configuration ----

TEST(LoadConfig, WebMergesStoresAndRecords) {
  ServiceFixture f;
  // One usable key, one with content that gets refused, an empty list and a key the view does not
  // show. Only links ends up in skipped: the empty gates list is not reported, yet the view still
  // has two gates.
  json remote = {{"serverName", "Senmire Baru"}, {"links", {{"Bad", "x"}}}, {"gates", json::array()}, {"extra", 1}};
  f.client->json(kConfigURL, remote);
  auto svc = f.start();
  json view = svc->Config();
  EXPECT_EQ(view["serverName"], "Senmire Baru");
  EXPECT_EQ(view["config"], json({{"source", "web"}, {"at", kT0}, {"skipped", {"links"}}}));
  EXPECT_EQ(view["gates"].size(), 2u);
  // Stored exactly as received, invalid keys included.
  EXPECT_EQ(f.store->value("remoteConfig"), remote);
  // The time is kept under its own key, so a later start can report how old the copy is. It is the
  // clock's reading at the fetch, the same value as at in the view.
  EXPECT_EQ(f.store->value("remoteConfigAt"), kT0);
  auto seen = f.client->seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].deadline, std::chrono::milliseconds(8000));
}

// Both writes are refused, the document and its time. The fetched values must still be in use,
// because the stored copy only matters as a fallback when a fetch fails.
TEST(LoadConfig, StoreFailuresAfterAFetchAreIgnored) {
  ServiceFixture f;
  f.store->failWrites("remoteConfig");
  f.store->failWrites("remoteConfigAt");
  f.client->json(kConfigURL, {{"serverName", "X"}});
  auto svc = f.start();
  EXPECT_EQ(svc->Config()["config"]["source"], "web");
  EXPECT_EQ(svc->RawConfig()["serverName"], "X");
}

TEST(LoadConfig, FallsBackToTheStoredCopyOrTheDefault) {
  struct Case {
    const char* name;
    const char* remoteConfig;    // stored raw JSON, nullptr for absent
    const char* remoteConfigAt;  // stored raw JSON, nullptr for absent
    json record;
    json serverName;
  };
  // A bad or missing time does not cost the copy: at becomes 0 and the source stays cache. A
  // stored value that is not an object counts as no copy, so at is null even with a usable 5
  // beside it. The first row holds links that a fetched configuration would have listed in
  // skipped, but for a stored copy the list stays empty.
  const Case cases[] = {
      {"stored copy",
       R"({"serverName":"Dari Cache","news":{},"links":{"Bad":1}})",
       "1700000000000",
       {{"source", "cache"}, {"at", 1700000000000}, {"skipped", json::array()}},
       "Dari Cache"},
      {"no time",
       R"({"serverName":"Dari Cache"})",
       nullptr,
       {{"source", "cache"}, {"at", 0}, {"skipped", json::array()}},
       "Dari Cache"},
      {"fractional time",
       R"({"serverName":"Dari Cache"})",
       "1.5",
       {{"source", "cache"}, {"at", 0}, {"skipped", json::array()}},
       "Dari Cache"},
      {"text time",
       R"({"serverName":"Dari Cache"})",
       "\"x\"",
       {{"source", "cache"}, {"at", 0}, {"skipped", json::array()}},
       "Dari Cache"},
      {"nothing stored",
       nullptr,
       nullptr,
       {{"source", "lokal"}, {"at", nullptr}, {"skipped", json::array()}},
       "Orvanel Senmire"},
      {"stored null",
       "null",
       "5",
       {{"source", "lokal"}, {"at", nullptr}, {"skipped", json::array()}},
       "Orvanel Senmire"},
      {"stored list",
       "[1]",
       "5",
       {{"source", "lokal"}, {"at", nullptr}, {"skipped", json::array()}},
       "Orvanel Senmire"},
  };
  for (const auto& c : cases) {
    ServiceFixture f;
    // A nullptr leaves the key unwritten, which is a different case from the stored text "null";
    // both must end at the default.
    if (c.remoteConfig) f.store->put("remoteConfig", c.remoteConfig);
    if (c.remoteConfigAt) f.store->put("remoteConfigAt", c.remoteConfigAt);
    f.client->route(kConfigURL, timeoutError);
    auto svc = f.start();
    // Config() answers with the outcome of the load, so no wait is needed between start() and this
    // check.
    json view = svc->Config();
    EXPECT_EQ(view["config"], c.record) << c.name;
    EXPECT_EQ(view["serverName"], c.serverName) << c.name;
    // The failed fetch leaves the stored copy alone.
    EXPECT_EQ(f.store->GetRaw("remoteConfig").has_value(), c.remoteConfig != nullptr) << c.name;
  }
}

TEST(LoadConfig, AnInvalidConfigAddressFetchesNothing) {
  for (const char* url : {"", "http://config.orvanel-test.id/c.json", "https://127.0.0.1/c.json"}) {
    ServiceFixture f;
    // A usable copy is stored on purpose. With a refused address the result must still be lokal,
    // so the store is a fallback for a failed fetch and not for an address that may not be
    // fetched.
    f.store->put("remoteConfig", R"({"serverName":"Dari Cache"})");
    auto svc = f.start(shippedDefaults(url));
    // Asked before the request list is read: once Config() has answered, the load is over and an
    // empty list means that no request was made.
    EXPECT_EQ(svc->Config()["config"], json({{"source", "lokal"}, {"at", nullptr}, {"skipped", json::array()}})) << url;
    EXPECT_TRUE(f.client->seen().empty()) << url;
  }
}

TEST(LoadConfig, UnusableDefaultBytesGiveAnEmptyConfiguration) {
  ServiceFixture f;
  // Built without the fixture's start(), which takes a JSON value, because the default has to be
  // text that does not parse. The view must still hold empty containers of the right type, so a
  // reader can walk gates, links and news without checking for null; only serverName is null.
  auto svc = newNetworkService(f.store, "not json", f.client, f.clock.fn());
  json view = svc->Config();
  EXPECT_EQ(view["gates"], json::array());
  EXPECT_EQ(view["links"], json::object());
  EXPECT_EQ(view["news"], json::array());
  EXPECT_TRUE(view["serverName"].is_null());
  EXPECT_EQ(view["config"]["source"], "lokal");
}

TEST(ConfigView, RendererSeesOnlyWhatItNeeds) {
  ServiceFixture f;
  json def = shippedDefaults();
  // The empty and the numeric link must both vanish from the view, leaving discord alone.
  def["links"] = {{"discord", "https://discord.gg/x"}, {"rules", ""}, {"odd", 5}};
  // The string entry is dropped, but the gate without an id is kept with a null id and the same
  // statusId as the first one. The connect addresses must not show up in the view.
  def["gates"] = {{{"id", "main"}, {"name", "Orvanel"}, {"connect", "a:30120"}},
                  "not an object",
                  {{"id", "second"}, {"name", "Jakarta"}, {"connect", "b:30120"}},
                  {{"name", "tanpa id"}}};
  f.client->fail(kConfigURL, Error("down"));
  auto svc = f.start(def);
  json view = svc->Config();
  EXPECT_EQ(view["links"], json({{"discord", "https://discord.gg/x"}}));
  EXPECT_EQ(view["gates"], json::parse(R"([
    {"id": "main", "name": "Orvanel", "statusId": "utama"},
    {"id": "second", "name": "Jakarta", "statusId": "jakarta"},
    {"id": null, "name": "tanpa id", "statusId": "utama"}])"));
  // The five are serverName, links, gates, news and config. The count catches a further key that
  // slips through to the renderer.
  EXPECT_EQ(view.size(), 5u);
  // The raw configuration keeps everything, the addresses included.
  EXPECT_EQ(svc->RawConfig()["gates"][0]["connect"], "a:30120");
}

// Changes nested values and empties a list in the returned objects, then asks again. Had the
// service handed out shared state, one caller's edit would show up in the next caller's answer.
TEST(ConfigView, ReturnedObjectsAreCopies) {
  ServiceFixture f;
  f.client->json(kConfigURL, {{"news", {{{"day", "1"}, {"month", "Mei"}, {"title", "T"}, {"body", "B"}}}}});
  auto svc = f.start();
  json view = svc->Config();
  json raw = svc->RawConfig();
  view["news"][0]["title"] = "changed";
  view["config"]["source"] = "changed";
  raw["links"]["discord"] = "changed";
  raw["news"].clear();
  EXPECT_EQ(svc->Config()["news"][0]["title"], "T");
  EXPECT_EQ(svc->Config()["config"]["source"], "web");
  EXPECT_NE(svc->RawConfig()["links"]["discord"], "changed");
  EXPECT_EQ(svc->RawConfig()["news"].size(), 1u);
}

// ---- status ----

TEST(Status, OneRequestPerMinuteSharedByAllCallers) {
  ServiceFixture f;
  f.client->json(statusURL(), validStatus());
  auto svc = f.start();
  json first = svc->Status();
  // One millisecond short of the minute, so the second call must repeat the first answer,
  // nextPollAt included.
  f.clock.advance(59999);
  json second = svc->Status();
  EXPECT_EQ(f.client->count(statusURL()), 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first["data"], validStatus());
  EXPECT_TRUE(first["error"].is_null());
  EXPECT_EQ(first["nextPollAt"], kT0 + 60000);
  EXPECT_EQ(f.store->value("serverStatus"), validStatus());
  EXPECT_EQ(f.store->value("serverStatusNextAttempt"), kT0 + 60000);
  // The background configuration load may record its request after ours.
  for (const auto& req : f.client->seen()) {
    if (req.url == statusURL()) {
      EXPECT_EQ(req.deadline, std::chrono::milliseconds(10000));
    }
  }

  // Now exactly kT0 + 60000. The limit is inclusive: a poll is due when the clock equals
  // nextPollAt, and the next one moves to 60000 + 60000 = 120000 past kT0.
  f.clock.advance(1);
  EXPECT_EQ(svc->Status()["nextPollAt"], kT0 + 120000);
  EXPECT_EQ(f.client->count(statusURL()), 2);
}

TEST(Status, FailuresKeepTheLastDocumentAndMoveTheNextAttempt) {
  struct Case {
    const char* name;
    FakeClient::Handler answer;
    std::string error;
  };
  json bad = validStatus();
  // One player above the max of 64. The body still parses as JSON, so this row reaches the
  // document check and not the parse error.
  bad["server"]["players"] = 65;
  // One row per stage at which a poll can fail: no answer in time, an HTTP error, a body that is
  // not JSON, a transport error and a document that breaks a rule. Each has its own message, and
  // the transport error is passed on word for word.
  const Case cases[] = {
      {"timeout", timeoutError, "Endpoint status timeout"},
      {"http", [](const net::Request&) -> Result<net::Response> { return net::bufferedResponse(503, "{}"); },
       "HTTP 503"},
      {"not json", [](const net::Request&) -> Result<net::Response> { return net::bufferedResponse(200, "<html>"); },
       "Respons JSON tidak valid"},
      {"transport", [](const net::Request&) -> Result<net::Response> { return Error("GET \"x\": refused"); },
       "GET \"x\": refused"},
      {"invalid document",
       [body = bad.dump()](const net::Request&) -> Result<net::Response> { return net::bufferedResponse(200, body); },
       "Format data status tidak valid"},
  };
  for (const auto& c : cases) {
    ServiceFixture f;
    f.client->json(statusURL(), validStatus());
    auto svc = f.start();
    // A first success is needed so that there is a document to keep when the next poll fails.
    ASSERT_TRUE(svc->Status()["error"].is_null());
    // Exactly the quiet period, so the replaced answer is really fetched. The failed attempt at
    // kT0 + 60000 then puts the next one at kT0 + 120000, just as a success would, which keeps a
    // failing server from being asked more often.
    f.clock.advance(60000);
    f.client->route(statusURL(), c.answer);
    json r = svc->Status();
    EXPECT_EQ(r["error"], c.error) << c.name;
    EXPECT_EQ(r["data"], validStatus()) << c.name;
    EXPECT_EQ(r["nextPollAt"], kT0 + 120000) << c.name;
    EXPECT_EQ(f.store->value("serverStatusNextAttempt"), kT0 + 120000) << c.name;
    EXPECT_EQ(f.store->value("serverStatus"), validStatus()) << c.name;

    // A later success clears the error.
    f.clock.advance(60000);
    f.client->json(statusURL(), validStatus());
    EXPECT_TRUE(svc->Status()["error"].is_null()) << c.name;
  }
}

TEST(Status, SeedingFromTheStoreAcrossRestarts) {
  ServiceFixture f;
  f.client->json(statusURL(), validStatus());
  {
    // The inner scope destroys this service before the next one starts, so what the second knows
    // can only come from the store.
    auto svc = f.start();
    svc->Status();
  }
  // A restart within the minute answers the stored document without fetching.
  f.clock.advance(10000);
  {
    auto svc = f.start();
    json r = svc->Status();
    EXPECT_EQ(r["data"], validStatus());
    EXPECT_EQ(r["nextPollAt"], kT0 + 60000);
    EXPECT_EQ(f.client->count(statusURL()), 1);
  }
  // A next attempt far in the future is pulled back to one minute from now.
  f.store->put("serverStatusNextAttempt", std::to_string(kT0 + 10LL * 3600 * 1000));
  // The clock stands at kT0 + 10000 and the stored time at kT0 + 36000000. It is cut to kT0 +
  // 70000, which is still ahead, so no request goes out. Without the cut a clock that was once
  // wrong could block polling for hours.
  auto svc = f.start();
  json r = svc->Status();
  EXPECT_EQ(r["nextPollAt"], f.clock.ms() + 60000);
  EXPECT_EQ(f.client->count(statusURL()), 1);
}

TEST(Status, StoredValuesThatDoNotPassAreIgnored) {
  struct Case {
    const char* status;
    const char* next;
  };
  // The status column has an object that fails the rules, a list, a null and a string; the other
  // column has a text, a fraction, a null and a negative number.
  const Case cases[] = {{R"({"ts":0})", "\"soon\""}, {"[]", "1.5"}, {"null", "null"}, {"\"x\"", "-5"}};
  for (const auto& c : cases) {
    ServiceFixture f;
    f.store->put("serverStatus", c.status);
    f.store->put("serverStatusNextAttempt", c.next);
    // The poll has to fail here: a successful one would fill data and hide whether the stored
    // value had been taken over.
    f.client->fail(statusURL(), Error("down"));
    auto svc = f.start();
    json r = svc->Status();  // next attempt is 0 or in the past: fetches
    EXPECT_TRUE(r["data"].is_null()) << c.status;
    EXPECT_EQ(r["error"], "down") << c.status;
    EXPECT_EQ(f.client->count(statusURL()), 1) << c.status;
  }
}

TEST(Status, StoringFailuresGiveTheirMessages) {
  struct Case {
    const char* failing;  // the key whose write fails
    const char* error;
    json data;
    int fetches;  // no fetch when the next attempt cannot be recorded
  };
  // The next attempt is written before the request, and when that write fails the request is not
  // made, so data stays null. When only the document cannot be written, the caller still gets it,
  // together with the error. Both rows move nextPollAt by a minute.
  const Case cases[] = {
      {"serverStatusNextAttempt", "Tidak dapat menyimpan jeda pemeriksaan status", nullptr, 0},
      {"serverStatus", "Status diterima, tetapi salinan lokal gagal disimpan", validStatus(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    ServiceFixture f;
    f.store->failWrites(c.failing);
    f.client->json(statusURL(), validStatus());
    auto svc = f.start();
    json r = svc->Status();
    EXPECT_EQ(r["error"], c.error);
    EXPECT_EQ(r["data"], c.data);
    EXPECT_EQ(r["nextPollAt"], kT0 + 60000);
    EXPECT_EQ(f.client->count(statusURL()), c.fetches);
  }
}

TEST(ValidServerStatus, EveryRule) {
  struct Case {
    const char* name;
    // Gets a fresh valid document and alters it in place, normally at one spot, so a wrong result
    // points to the rule named in the row.
    std::function<void(json&)> change;
    bool valid;
  };
  // Returns a reference into the document; by value, the edits in the table would be lost and the
  // rows would test the unaltered baseline.
  auto gate = [](json& d) -> json& { return d["gates"][0]; };
  auto prov = [](json& d) -> json& { return d["providers"][0]; };
  // Limits are tested from both sides where possible: 64 and 65 players for a max of 64, 20 and 21
  // gates, 200 and 201 providers, 2^53-1 and 2^53 for max. Counts must be whole, though 12.0
  // passes as 12, while ts and ping may have a fraction. A ping may be null but not absent. The
  // long lists repeat one valid entry, so only their length can make them fail.
  const Case cases[] = {
      {"as published", [](json&) {}, true},
      {"ts zero", [](json& d) { d["ts"] = 0; }, false},
      {"ts negative", [](json& d) { d["ts"] = -1; }, false},
      {"ts fractional", [](json& d) { d["ts"] = 0.5; }, true},
      {"ts text", [](json& d) { d["ts"] = "1"; }, false},
      {"ts missing", [](json& d) { d.erase("ts"); }, false},
      {"server missing", [](json& d) { d.erase("server"); }, false},
      {"server list", [](json& d) { d["server"] = json::array(); }, false},
      {"online missing", [](json& d) { d["server"].erase("online"); }, false},
      {"online text", [](json& d) { d["server"]["online"] = "true"; }, false},
      {"players fractional", [](json& d) { d["server"]["players"] = 1.5; }, false},
      {"players negative", [](json& d) { d["server"]["players"] = -1; }, false},
      {"players as float", [](json& d) { d["server"]["players"] = 12.0; }, true},
      {"players over max", [](json& d) { d["server"]["players"] = 65; }, false},
      {"players equals max", [](json& d) { d["server"]["players"] = 64; }, true},
      {"max missing", [](json& d) { d["server"].erase("max"); }, false},
      {"max 2^53-1", [](json& d) { d["server"]["max"] = 9007199254740991ULL; }, true},
      {"max 2^53", [](json& d) { d["server"]["max"] = 9007199254740992ULL; }, false},
      {"gates empty", [](json& d) { d["gates"] = json::array(); }, true},
      {"gates missing", [](json& d) { d.erase("gates"); }, false},
      {"gates 20", [](json& d) { d["gates"] = json(std::vector<json>(20, d["gates"][0])); }, true},
      {"gates 21", [](json& d) { d["gates"] = json(std::vector<json>(21, d["gates"][0])); }, false},
      {"gate not object", [](json& d) { d["gates"][1] = "x"; }, false},
      {"gate id empty", [&](json& d) { gate(d)["id"] = ""; }, false},
      {"gate id 81", [&](json& d) { gate(d)["id"] = std::string(81, 'g'); }, false},
      {"gate status other", [&](json& d) { gate(d)["status"] = "down"; }, false},
      {"gate status none", [&](json& d) { gate(d)["status"] = "none"; }, true},
      {"gate without ping", [&](json& d) { gate(d).erase("ping_ms"); }, false},
      {"gate ping fractional", [&](json& d) { gate(d)["ping_ms"] = 12.5; }, true},
      {"gate ping negative", [&](json& d) { gate(d)["ping_ms"] = -1; }, false},
      {"gate ping text", [&](json& d) { gate(d)["ping_ms"] = "12"; }, false},
      {"providers empty", [](json& d) { d["providers"] = json::array(); }, true},
      {"providers missing", [](json& d) { d.erase("providers"); }, false},
      {"providers 200", [](json& d) { d["providers"] = json(std::vector<json>(200, d["providers"][0])); }, true},
      {"providers 201", [](json& d) { d["providers"] = json(std::vector<json>(201, d["providers"][0])); }, false},
      {"provider label 121", [&](json& d) { prov(d)["label"] = std::string(121, 'l'); }, false},
      {"provider label line feed", [&](json& d) { prov(d)["label"] = "a\nb"; }, false},
      {"provider saran other", [&](json& d) { prov(d)["saran"] = "main"; }, false},
      {"provider saran utama", [&](json& d) { prov(d)["saran"] = "utama"; }, true},
      {"provider not object", [](json& d) { d["providers"][0] = nullptr; }, false},
      {"extra keys everywhere",
       [&](json& d) {
         // Unknown keys at the root, in server, in a gate and in a provider must not fail the
         // document, so a publisher can add fields without breaking the check.
         d["x"] = 1;
         d["server"]["y"] = {1};
         gate(d)["z"] = nullptr;
         prov(d)["w"] = "v";
       },
       true},
  };
  for (const auto& c : cases) {
    json d = validStatus();
    c.change(d);
    EXPECT_EQ(validServerStatus(d), c.valid) << c.name;
  }
  // The root itself must be an object; a null and a list are refused rather than causing an error.
  EXPECT_FALSE(validServerStatus(json()));
  EXPECT_FALSE(validServerStatus(json::array()));
}

// ---- Discord ----

TEST(DiscordStats, InviteCodeRules) {
  {
    ServiceFixture f;
    auto svc = startWithInvite(f, "");
    auto r = svc->DiscordStats();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    // An empty invite means switched off: the result is a successful null, with no request to
    // Discord. The malformed code below is an error instead.
    EXPECT_EQ(f.client->seen().size(), 1u);  // the configuration fetch only
  }
  {
    ServiceFixture f;
    auto svc = startWithInvite(f, "bad_code");
    auto r = svc->DiscordStats();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Kode invite Discord tidak valid");
  }
  {
    // A remote configuration may switch the statistics off.
    ServiceFixture f;
    f.client->json(kConfigURL, {{"discordInvite", ""}});
    // Nothing asks for Config() first, so DiscordStats() itself has to work from the loaded
    // configuration for the remote invite to count.
    auto svc = f.start();
    auto r = svc->DiscordStats();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
  }
}

TEST(DiscordStats, AnswerFields) {
  struct Case {
    const char* answer;
    json expected;
  };
  // Odd fields never fail the call; they fall back one by one. A missing, negative, fractional,
  // text or null count gives 0, while 10.0 counts as 10. A name that is not a string, or a guild
  // that is not an object, gives an empty name.
  const Case cases[] = {
      {R"({"guild":{"name":"Orvanel"},"approximate_member_count":1500,"approximate_presence_count":321})",
       {{"name", "Orvanel"}, {"members", 1500}, {"online", 321}}},
      {R"({"approximate_member_count":10.0})", {{"name", ""}, {"members", 10}, {"online", 0}}},
      {R"({"guild":{"name":5},"approximate_member_count":-3,"approximate_presence_count":2.5})",
       {{"name", ""}, {"members", 0}, {"online", 0}}},
      {R"({"guild":"Orvanel","approximate_member_count":"12","approximate_presence_count":null})",
       {{"name", ""}, {"members", 0}, {"online", 0}}},
  };
  for (const auto& c : cases) {
    ServiceFixture f;
    f.client->json(discordInviteURL("Orvanel-1"), json::parse(c.answer));
    auto svc = startWithInvite(f, "Orvanel-1");
    auto r = svc->DiscordStats();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, c.expected) << c.answer;
    // The last request seen is the Discord one, because the configuration load comes before it.
    // Its deadline is 5 seconds, against 8 for the configuration and 10 for the status.
    EXPECT_EQ(f.client->seen().back().deadline, std::chrono::milliseconds(5000));
  }
  EXPECT_TRUE(discordInviteURL("Orvanel-1").ends_with("/api/v10/invites/Orvanel-1?with_counts=true"));
}

TEST(DiscordStats, FetchFailurePassesThrough) {
  ServiceFixture f;
  f.client->route(discordInviteURL("orvanel"),
                  [](const net::Request&) -> Result<net::Response> { return net::bufferedResponse(404, "{}"); });
  // The code is well formed, so the request does go out, and the 404 comes back as an error and
  // not as a null or as zero counts.
  auto svc = startWithInvite(f, "orvanel");
  auto r = svc->DiscordStats();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "HTTP 404");
}

}  // namespace
}  // namespace ovk::community
