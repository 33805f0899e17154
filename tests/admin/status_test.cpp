// ovk-admin status, the status publisher: stand-in game servers (answering,
// failing, slow, broken) and gates (listening or not) on this machine's
// loopback, the document it writes judged by the launcher's own rules and
// read by the real host through the dev host, a reader that never catches a
// half-written document, and a stop in the middle of a round (SIGTERM;
// Ctrl+Break on Windows).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "admin_run.h"
#include "build_settings.h"
#include "community/server_status.h"
#include "devhost_process.h"
#include "status_probe.h"
#include "test_pki.h"
#include "test_server.h"

namespace {

using nlohmann::json;
using ovk::test::AdminProcess;
using ovk::test::AdminRun;
using ovk::test::runAdmin;
using ovk::test::TempDir;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain HTTP server on 127.0.0.1 in this process: the game server's
// endpoint, or (with no routes) a gate that accepts connections.
class LocalServer {
 public:
  // Nothing is bound yet, so routes can be registered through http() before start().
  LocalServer() = default;
  // Destroying a joinable std::thread terminates the process, so the server must also be stopped
  // when a failed ASSERT leaves the test early.
  ~LocalServer() { stop(); }
  httplib::Server& http() { return server_; }
  void start() {
    // Binding happens on the caller's thread, so port_ is set before the listening thread exists.
    // The wait afterwards makes sure that the server is running when start() returns; a stop()
    // that came before that could leave join() waiting on a thread that listens on.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  void stop() {
    // Not joinable before start() or after an earlier stop(), which makes repeated calls harmless.
    // The server is stopped first because listen_after_bind() returns only then, and join() waits
    // for that.
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  // Stays 0 until start() has bound the socket, so url() and address() are of use only after it.
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int closedPort() {
  // Lets the system pick a free port and then gives it up, so a connect is refused at once instead
  // of timing out. This holds as long as no other program binds the port in the meantime.
  LocalServer s;
  s.start();
  int port = s.port();
  s.stop();
  return port;
}

void serveJSON(httplib::Server& http, const std::string& path, std::string body, int status = 200,
               std::chrono::milliseconds delay = 0ms) {
  // The lambda captures by value because it runs on the server's threads long after this function
  // and its parameters are gone.
  http.Get(path, [body, status, delay](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(delay);
    res.status = status;
    res.set_content(body, "application/json");
  });
}

// With exceptions turned off, malformed text gives a discarded value, so the caller's expectations
// fail instead of the test being thrown out of.
json readDoc(const std::string& path) { return json::parse(ovk::test::readFile(path), nullptr, false); }

TEST(AdminStatus, PublishesWhatTheGameServerAndTheGatesSay) {
  LocalServer gate;
  gate.start();
  // Serves twice: as the gate that must come out as "none", and as the game server's address in
  // the case without routes.
  const int closed = closedPort();
  const std::string players3 = R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}])";
  const std::string info48 = R"({"vars":{"sv_maxClients":"48","sv_projectName":"Orvanel"},"resources":["a","b"]})";
  struct Case {
    std::string name;
    std::function<void(httplib::Server&)> routes;  // none: nothing listens on the server's port
    std::optional<std::uint64_t> configMax;
    json server;  // the document's "server"
  };
  // Together the cases fix the order of sources: /dynamic.json first, then /info.json with
  // /players.json, and the configured max only when the server counts as offline. That is why 64
  // and 48 win over 128 in the first two. With no configured max, an offline server gets 0. When
  // 70 players exceed 64 slots, max is raised to 70, since the launcher refuses a document whose
  // players exceed max.
  const std::vector<Case> cases = {
      {"dynamic.json",
       [](httplib::Server& h) {
         serveJSON(h, "/dynamic.json", R"({"clients":42,"sv_maxclients":"64","hostname":"x"})");
       },
       128,
       {{"online", true}, {"players", 42}, {"max", 64}}},
      {"dynamic.json answers 500: info.json and players.json",
       [&](httplib::Server& h) {
         // The body is valid JSON, so it is the status 500 that has to trigger the fallback. The
         // slots then come from sv_maxClients, "48", and the players from the three entries of the
         // list.
         serveJSON(h, "/dynamic.json", "{}", 500);
         serveJSON(h, "/info.json", info48);
         serveJSON(h, "/players.json", players3);
       },
       128,
       {{"online", true}, {"players", 3}, {"max", 48}}},
      {"everything answers 500",
       [](httplib::Server& h) {
         for (const char* p : {"/dynamic.json", "/info.json", "/players.json"}) serveJSON(h, p, "{}", 500);
       },
       128,
       {{"online", false}, {"players", 0}, {"max", 128}}},
      {"broken JSON",
       [&](httplib::Server& h) {
         // Both documents that could give the slots are cut off. The intact player list is not
         // enough on its own, so the server counts as offline.
         serveJSON(h, "/dynamic.json", R"({"clients": 4, "sv_maxclients": )");
         serveJSON(h, "/info.json", R"({"vars": {)");
         serveJSON(h, "/players.json", players3);
       },
       std::nullopt,
       {{"online", false}, {"players", 0}, {"max", 0}}},
      {"more players than slots",
       [](httplib::Server& h) { serveJSON(h, "/dynamic.json", R"({"clients":70,"sv_maxclients":64})"); },
       std::nullopt,
       {{"online", true}, {"players", 70}, {"max", 70}}},
      {"nothing listening", nullptr, 16, {{"online", false}, {"players", 0}, {"max", 16}}},
  };
  for (const auto& c : cases) {
    // Declared for every case but started only when there are routes; an unstarted server's stop()
    // does nothing.
    LocalServer game;
    std::string serverURL = "http://127.0.0.1:" + std::to_string(closed);
    if (c.routes) {
      c.routes(game.http());
      game.start();
      serverURL = game.url();
    }
    TempDir t;
    // The thresholds are wide, so a loopback connect still counts as "ok" on a busy machine. One
    // gate is given by name and the other by number, which covers both forms of address.
    json config = {{"server", serverURL},
                   {"gates",
                    {{{"id", "utama"}, {"address", "localhost:" + std::to_string(gate.port())}},
                     {{"id", "jakarta"}, {"address", "127.0.0.1:" + std::to_string(closed)}}}},
                   {"warnMs", 2000},
                   {"badMs", 3000},
                   {"providers",
                    {{{"id", "tsel"}, {"label", "Telkomsel"}, {"saran", "jakarta"}},
                     {{"id", "indihome"}, {"label", "IndiHome"}, {"saran", "utama"}}}}};
    // Without a value the key is left out entirely rather than written as null.
    if (c.configMax) config["max"] = *c.configMax;
    ovk::test::writeFile(t / "status.json", config.dump());
    // Taken before the publisher runs. Both times are cut to whole seconds, so "ts" can equal this
    // one but not lie before it.
    const auto before = std::chrono::system_clock::now();
    AdminRun r = runAdmin({"status", t / "status.json", t / "www/server.json", "--once"}, {});
    // The folder is the web server's: the publisher does not make it.
    EXPECT_EQ(r.code, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(ovk::platform::joinPath("www", "server.json") + ": cannot write it"), std::string::npos)
        << r.err;
    // The same command is repeated with only the folder added, so the missing folder is shown to
    // be what made the first run fail.
    ASSERT_TRUE(ovk::platform::makeDirs(t / "www"));
    r = runAdmin({"status", t / "status.json", t / "www/server.json", "--once"});
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
    json doc = readDoc(t / "www/server.json");
    EXPECT_EQ(ovk::community::serverStatusFault(doc), "") << c.name;
    EXPECT_EQ(doc["server"], c.server) << c.name << "\n" << r.out;
    const auto ts = doc["ts"].get<std::int64_t>();
    EXPECT_GE(ts, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count()) << c.name;
    ASSERT_EQ(doc["gates"].size(), 2u);
    EXPECT_EQ(doc["gates"][0]["id"], "utama");
    EXPECT_EQ(doc["gates"][0]["status"], "ok") << doc.dump();
    EXPECT_TRUE(doc["gates"][0]["ping_ms"].is_number_integer()) << doc.dump();
    // Comparing the whole object also requires "ping_ms" to be present as null; a gate without the
    // key would be refused by check-status.
    EXPECT_EQ(doc["gates"][1], json({{"id", "jakarta"}, {"status", "none"}, {"ping_ms", nullptr}}));
    EXPECT_EQ(doc["providers"], config["providers"]);
    if (!c.server["online"].get<bool>()) {
      EXPECT_NE(r.out.find("server offline: "), std::string::npos) << r.out;
    }

    AdminRun checked = runAdmin({"check-status", t / "www/server.json"});
    EXPECT_EQ(checked.code, 0) << c.name << "\n" << checked.err;
    // Nothing but the document: no temporary file left beside it.
    auto listed = ovk::platform::listDir(t / "www");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u) << c.name;
  }
}

TEST(AdminStatus, ASlowServerIsLeftAfterFiveSecondsForInfoJSON) {
  LocalServer game;
  // The delay of 8 s outlasts the limit of 5 s. The late answer would give 1 of 2 players, the
  // fallback gives 0 of 32, so the document shows which one was used. Here sv_maxClients is a
  // number, in other tests it is text.
  serveJSON(game.http(), "/dynamic.json", R"({"clients":1,"sv_maxclients":"2"})", 200, 8s);
  serveJSON(game.http(), "/info.json", R"({"vars":{"sv_maxClients":32}})");
  serveJSON(game.http(), "/players.json", "[]");
  game.start();
  TempDir t;
  ovk::test::writeFile(t / "status.json", json({{"server", game.url()}, {"gates", json::array()}}).dump());
  const auto start = Clock::now();
  AdminRun r = runAdmin({"status", t / "status.json", t / "server.json", "--once"});
  const auto took = Clock::now() - start;
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readDoc(t / "server.json")["server"], json({{"online", true}, {"players", 0}, {"max", 32}}));
  // At least 5 s shows that the server was given its full time, and less than 8 s that the slow
  // answer was not waited for. The time is read before the server is torn down, so its sleeping
  // handler does not count.
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 8s);
}

TEST(AdminStatus, AnOfflineServerKeepsTheSlotsLastSeen) {
  TempDir t;
  const std::string config = t / "status.json", out = t / "server.json";
  LocalServer game;
  // Atomic because the test changes it while the handler reads it on the server's threads.
  std::atomic<bool> up{true};
  game.http().Get("/dynamic.json", [&](const httplib::Request&, httplib::Response& res) {
    // The body stays the same in both states, so the status 503 alone must make the server count
    // as offline; its 5 players must not appear.
    res.status = up ? 200 : 503;
    res.set_content(R"({"clients":5,"sv_maxclients":"64"})", "application/json");
  });
  game.start();
  // The configured 128 differs from the 64 the server reports, so the last document shows which of
  // them the offline run took.
  ovk::test::writeFile(config, json({{"server", game.url()}, {"max", 128}, {"gates", json::array()}}).dump());
  // This run leaves max 64 in the output document. The next one is a new process, so that document
  // is where it can find the number again.
  ASSERT_EQ(runAdmin({"status", config, out, "--once"}).code, 0);
  up = false;
  // A later run (a restart of the service) still knows the 64 slots.
  AdminRun r = runAdmin({"status", config, out, "--once"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readDoc(out)["server"], json({{"online", false}, {"players", 0}, {"max", 64}}));
}

TEST(AdminStatus, AbsurdCountsAreNeverPublishedNorRemembered) {
  struct Case {
    std::string name;
    std::string answer;                   // the game server's /dynamic.json
    std::optional<std::uint64_t> configMax;
    std::optional<std::uint64_t> before;  // "max" of an online document already published
    json server;
  };
  // An answer over a limit is dropped as a whole, not cut down: the server becomes offline with 0
  // players. The max then comes from the earlier document if it has a usable one, else from the
  // configuration: 100 is kept under a configured 128, but 5000 gives way to 16. The limits are
  // inclusive, as 2048 of 2048 and 128 of 128 show.
  const std::vector<Case> cases = {
      {"players as 15 digits", R"({"clients":"999999999999999","sv_maxclients":"64"})", std::nullopt, 64,
       {{"online", false}, {"players", 0}, {"max", 64}}},
      {"slots past 2048", R"({"clients":3,"sv_maxclients":4096})", 128, std::nullopt,
       {{"online", false}, {"players", 0}, {"max", 128}}},
      {"slots past the configured max", R"({"clients":3,"sv_maxclients":"256"})", 128, 100,
       {{"online", false}, {"players", 0}, {"max", 100}}},
      {"players past the configured max", R"({"clients":129,"sv_maxclients":"64"})", 128, std::nullopt,
       {{"online", false}, {"players", 0}, {"max", 128}}},
      {"an absurd document already published is not taken up", "{}", 16, 5000,
       {{"online", false}, {"players", 0}, {"max", 16}}},
      {"at the ceiling", R"({"clients":2048,"sv_maxclients":2048})", std::nullopt, std::nullopt,
       {{"online", true}, {"players", 2048}, {"max", 2048}}},
      {"at the configured max", R"({"clients":128,"sv_maxclients":"128"})", 128, std::nullopt,
       {{"online", true}, {"players", 128}, {"max", 128}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalServer game;
    // This is the sole route, so /info.json and /players.json answer 404 and the fallback cannot
    // supply other counts after a rejected answer.
    serveJSON(game.http(), "/dynamic.json", c.answer);
    game.start();
    TempDir t;
    const std::string config = t / "status.json", out = t / "server.json";
    json cfg = {{"server", game.url()}, {"gates", json::array()}};
    if (c.configMax) cfg["max"] = *c.configMax;
    ovk::test::writeFile(config, cfg.dump());
    if (c.before) {
      // The old "ts" of 1 is deliberate in effect: the remembered 64 and 100 are taken from this
      // document however long ago it was written.
      json doc = {{"ts", 1}, {"server", {{"online", true}, {"players", 1}, {"max", *c.before}}}, {"gates", json::array()},
                  {"providers", json::array()}};
      ovk::test::writeFile(out, doc.dump());
    }
    AdminRun r = runAdmin({"status", config, out, "--once"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readDoc(out)["server"], c.server) << r.out;
  }
}

TEST(AdminStatus, TenFailedRoundsInARowEndThePublisher) {
  TempDir t;
  // An offline server is not itself a failed round, as other tests exit 0 with one. It is used
  // here because a refused connect ends quickly, so ten rounds take little time.
  const int closed = closedPort();
  ovk::test::writeFile(t / "status.json",
                       json({{"server", "http://127.0.0.1:" + std::to_string(closed)}, {"gates", json::array()}}).dump());
  // The folder of the document does not exist: every round fails to write.
  AdminProcess publisher({"status", t / "status.json", t / "missing/server.json", "--every", "0.005"});
  // No stop is sent: finish() returns here because the publisher gives up by itself.
  AdminRun r = publisher.finish();
  EXPECT_EQ(r.code, 1) << r.err;
  std::size_t complaints = 0;
  // Restarting the search one past each match counts the separate complaints. The closing message
  // says "wrote nothing", which does not match, so ten rounds give exactly 10.
  for (auto at = r.err.find("cannot write it"); at != std::string::npos; at = r.err.find("cannot write it", at + 1))
    ++complaints;
  EXPECT_EQ(complaints, 10u) << r.err;
  EXPECT_NE(r.err.find("10 rounds in a row wrote nothing; exiting"), std::string::npos) << r.err;
}

TEST(AdminStatus, GateStatesFollowTheThresholds) {
  using ovk::admin::gateState;
  // Each threshold belongs to the worse state: 79 is "ok" and 80 already "warn", 149 is "warn" and
  // 150 already "bad". No measured time at all gives "none", which is different from a ping of 0.
  EXPECT_EQ(gateState(std::nullopt, 80, 150), "none");
  EXPECT_EQ(gateState(0, 80, 150), "ok");
  EXPECT_EQ(gateState(79, 80, 150), "ok");
  EXPECT_EQ(gateState(80, 80, 150), "warn");
  EXPECT_EQ(gateState(149, 80, 150), "warn");
  EXPECT_EQ(gateState(150, 80, 150), "bad");
  EXPECT_EQ(gateState(5000, 80, 150), "bad");

  // Through the program: a connect on loopback, which is "warn" when even
  // 0 ms is not below warnMs.
  LocalServer gate;
  gate.start();
  TempDir t;
  // With warnMs at 0 and badMs at 100000, any connect under 100 seconds must be "warn", so the
  // result does not depend on the machine's speed. The game server is offline here, which does not
  // affect the gates.
  ovk::test::writeFile(t / "status.json", json({{"server", "http://127.0.0.1:" + std::to_string(closedPort())},
                                                {"gates", {{{"id", "utama"}, {"address", gate.address()}}}},
                                                {"warnMs", 0},
                                                {"badMs", 100000}})
                                              .dump());
  // The run of the whole program is timed from outside to give an upper bound for the ping
  // measured within it.
  const auto start = Clock::now();
  ASSERT_EQ(runAdmin({"status", t / "status.json", t / "server.json", "--once"}).code, 0);
  const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  auto g = readDoc(t / "server.json")["gates"][0];
  EXPECT_EQ(g["status"], "warn") << g.dump();
  // The time of the connect alone, which lies within the program's run
  // (however long a busy machine makes either).
  EXPECT_GE(g["ping_ms"].get<std::int64_t>(), 0) << g.dump();
  EXPECT_LE(g["ping_ms"].get<std::int64_t>(), ran) << g.dump();
}

TEST(AdminStatus, ABadConfigListsEveryProblemAndWritesNothing) {
  const int port = closedPort();
  const std::string server = "http://127.0.0.1:" + std::to_string(port);
  const json gates = {{{"id", "utama"}, {"address", "127.0.0.1:" + std::to_string(port)}}};
  // Builds a valid configuration, applies one change and returns the text, so a case's expected
  // problem is the one its change brings in.
  auto with = [&](std::function<void(json&)> change) {
    json c = {{"server", server}, {"gates", gates}};
    change(c);
    return c.dump();
  };
  struct Case {
    std::string name;
    std::string config;  // "" : no file at all
    std::vector<std::string> problems;
  };
  json many = json::array();
  // The ids p0 to p200 are distinct and the entries well formed, which leaves the count of 201 as
  // the fault.
  for (int i = 0; i < 201; ++i) many.push_back({{"id", "p" + std::to_string(i)}, {"label", "P"}, {"saran", "utama"}});
  // "everything at once" yields six problems: the unknown key "servr", the "server" that is
  // therefore missing, the thresholds in the wrong order, a fault in each of the two gates, and
  // one in the provider. The 201 providers pass the checks on single keys and are caught when the
  // resulting document is held against the launcher's rules.
  const std::vector<Case> cases = {
      {"missing", "", {"status.json: "}},
      {"not JSON", "{\"server\": ", {"status.json: is not JSON"}},
      {"not an object", "[]", {"status.json: must be one JSON object"}},
      {"everything at once",
       R"({"servr": "http://x:1", "warnMs": 200, "badMs": 100,
           "gates": [{"id": "bogor", "address": "b.example.org:30120"},
                     {"id": "jakarta", "address": "jkt.example.org"}],
           "providers": [{"id": "tsel", "label": "Telkomsel", "saran": "surabaya"}]})",
       {"\"servr\" is not a key", "\"server\" must be the game server's address",
        "\"warnMs\" and \"badMs\" are out of order", "\"gates\"[0] \"id\" \"bogor\" is not a gate the launcher shows",
        "\"gates\"[1] \"address\" \"jkt.example.org\" has no port",
        "\"providers\"[0] \"saran\" \"surabaya\" must be the id", "6 problem(s); nothing was written"}},
      {"server not http",
       with([](json& c) { c["server"] = "ftp://play.example.org:30120"; }),
       {"is not an http:// or https:// address"}},
      {"server with a path",
       with([](json& c) { c["server"] = "http://play.example.org:30120/api"; }),
       {"must hold only scheme, host and port"}},
      {"gate twice",
       with([&](json& c) { c["gates"].push_back(gates[0]); }),
       {"\"gates\"[1] \"id\" \"utama\" is listed twice"}},
      {"port 0",
       with([](json& c) { c["gates"][0]["address"] = "play.example.org:0"; }),
       {"has a port outside 1 to 65535"}},
      {"negative max", with([](json& c) { c["max"] = -1; }), {"\"max\" must be a whole number"}},
      {"max past the game server's ceiling", with([](json& c) { c["max"] = 2049; }), {"\"max\" must be a whole number of player slots, at most 2048"}},
      {"threshold not a number", with([](json& c) { c["badMs"] = "150"; }), {"\"badMs\" must be a number"}},
      {"bad label",
       with([](json& c) {
         // The innermost braces are key and value pairs, the next level makes them one object, and
         // the outer level is the array that holds it.
         c["providers"] = {{{"id", "x"}, {"label", ""}, {"saran", "utama"}}};
       }),
       {"\"providers\"[0] \"label\" must be text"}},
      {"201 providers",
       with([&](json& c) { c["providers"] = many; }),
       {"the document would be refused by the launcher: \"providers\" has 201 entries"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    if (!c.config.empty()) ovk::test::writeFile(t / "status.json", c.config);
    AdminRun r = runAdmin({"status", t / "status.json", t / "server.json", "--once"});
    // Status 2 marks a configuration that cannot be used, as opposed to the 1 given when the
    // document cannot be written.
    EXPECT_EQ(r.code, 2) << c.name << "\n" << r.err;
    for (const auto& p : c.problems)
      EXPECT_NE(r.err.find(p), std::string::npos) << c.name << ": " << p << "\n" << r.err;
    EXPECT_FALSE(ovk::test::exists(t / "server.json")) << c.name;
  }
}

TEST(AdminStatus, AReaderNeverSeesAPartialDocument) {
  // Every answer differs, so that each round replaces the document with
  // another of another length.
  LocalServer game;
  // Shared between the server's threads and the reading loop, which uses it as its measure of
  // progress.
  std::atomic<int> asked{0};
  game.http().Get("/dynamic.json", [&](const httplib::Request&, httplib::Response& res) {
    // The remainder keeps the players below 1000 while the slots start at 1000, so players cannot
    // exceed slots: request 5 gives 5 of 1005.
    const int n = asked++;
    res.set_content(json({{"clients", n % 1000}, {"sv_maxclients", std::to_string(1000 + n)}}).dump(),
                    "application/json");
  });
  game.start();
  LocalServer gate;
  gate.start();
  TempDir t;
  const std::string out = t / "server.json";
  ovk::test::writeFile(
      t / "status.json",
      json({{"server", game.url()},
            {"gates", {{{"id", "utama"}, {"address", gate.address()}}}},
            {"providers", {{{"id", "tsel"}, {"label", std::string(200 / 2, 'T')}, {"saran", "utama"}}}}})
          .dump());
  AdminProcess publisher({"status", t / "status.json", out, "--every", "0.005"});
  std::size_t reads = 0, seen = 0, partial = 0;
  std::string last, bad;
  const auto deadline = Clock::now() + 120s;
  // Three ways out: enough requests, the deadline, or a publisher that ended early. The last two
  // keep a failure from hanging the test, and the check on asked afterwards reports them.
  while (asked < 201 && Clock::now() < deadline && publisher.running()) {
    auto text = ovk::platform::readFile(out);
    if (!text) continue;  // before the first round
    ++reads;
    json doc = json::parse(*text, nullptr, false);
    // Parsing alone would miss text that is whole JSON but not a whole document, so the launcher's
    // rules are applied too.
    if (doc.is_discarded() || !ovk::community::validServerStatus(doc)) {
      ++partial;
      bad = *text;
    }
    // Counts changes of content, not reads. The later demand for more than 20 shows that the
    // reader really overlapped with replacements, without which zero partial reads would prove
    // little.
    if (*text != last) ++seen;
    last = *text;
  }
  EXPECT_GE(asked.load(), 201);
  EXPECT_EQ(partial, 0u) << bad;
  EXPECT_GT(seen, 20u) << reads << " reads";
  // Where no stop can be asked for (Wine passes no console event to another
  // program), the publisher is ended hard and how it ends is not judged.
  if (!publisher.stop()) {
    (void)publisher.kill();
    return;
  }
  AdminRun r = publisher.finish();
  EXPECT_EQ(r.code, 0) << r.err;
  auto listed = ovk::platform::listDir(t.path());
  ASSERT_TRUE(listed);
  // Run after a clean end, this would reveal a temporary file left beside the document by any of
  // the rounds.
  for (const auto& e : *listed) EXPECT_TRUE(e.name == "server.json" || e.name == "status.json") << e.name;
}

TEST(AdminStatus, AStopInTheMiddleOfARoundKeepsThePreviousDocument) {
  LocalServer game;
  std::atomic<int> asked{0};
  std::atomic<bool> release{false};
  // The pattern matches each .json path, so the requests for /info.json and /players.json hang as
  // well and cannot complete the second round.
  game.http().Get(R"(/.*\.json)", [&](const httplib::Request&, httplib::Response& res) {
    // The first round is answered; every later request hangs.
    if (asked++ > 0) {
      // Waits at most 3000 times 10 ms, about 30 s, unless released sooner, so a test that fails
      // early still gets its server stopped.
      for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(10ms);
    }
    res.set_content(R"({"clients":7,"sv_maxclients":"64"})", "application/json");
  });
  game.start();
  TempDir t;
  const std::string out = t / "server.json";
  ovk::test::writeFile(t / "status.json", json({{"server", game.url()}, {"gates", json::array()}}).dump());
  AdminProcess publisher({"status", t / "status.json", out, "--every", "0.05"});
  const auto deadline = Clock::now() + 60s;
  // Two conditions place the stop correctly: a second request shows that a new round is under way,
  // and the existing file shows that the first one was written.
  while ((asked < 2 || !ovk::test::exists(out)) && Clock::now() < deadline && publisher.running())
    std::this_thread::sleep_for(5ms);
  ASSERT_GE(asked.load(), 2);
  // Read while the second round hangs, so this is the first round's document, to be compared after
  // the stop.
  const std::string first = ovk::test::readFile(out);
  EXPECT_EQ(readDoc(out)["server"]["players"], 7);

  const auto stopAt = Clock::now();
  if (!publisher.stop()) {
    // Releases the hanging handler before leaving, because the server's destructor has to wait for
    // it.
    release = true;
    GTEST_SKIP() << "no stop can be asked for here (Wine passes no console event to another program)";
  }
  AdminRun r = publisher.finish();
  const auto took = Clock::now() - stopAt;
  release = true;
  EXPECT_EQ(r.code, 0) << r.err;
  // Four seconds is less than the five after which an unanswered request is dropped anyway, so
  // ending in time shows that the stop itself cut the request short.
  EXPECT_LT(took, 4s);  // the hanging request is given up, not waited out
  EXPECT_EQ(ovk::test::readFile(out), first);
  auto listed = ovk::platform::listDir(t.path());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);  // status.json and server.json
}

TEST(AdminStatus, TheLauncherShowsThePublishedDocument) {
  LocalServer game;
  serveJSON(game.http(), "/dynamic.json", R"({"clients":57,"sv_maxclients":"128"})");
  game.start();
  LocalServer gate;
  gate.start();
  TempDir t;
  const std::string out = t / "www/data/server.json";
  // The folder is made beforehand because the publisher reports a missing one as an error instead
  // of creating it.
  ASSERT_TRUE(ovk::platform::makeDirs(t / "www/data"));
  ovk::test::writeFile(t / "status.json",
                       json({{"server", game.url()},
                             {"gates",
                              {{{"id", "utama"}, {"address", gate.address()}},
                               {{"id", "jakarta"}, {"address", "127.0.0.1:" + std::to_string(closedPort())}}}},
                             {"warnMs", 5000},
                             {"badMs", 10000},
                             {"providers", {{{"id", "indihome"}, {"label", "IndiHome"}, {"saran", "jakarta"}}}}})
                           .dump());
  AdminRun r = runAdmin({"status", t / "status.json", out, "--once"});
  ASSERT_EQ(r.code, 0) << r.err;

  // The web server: the file as it is on disk at each request.
  const std::string statusHost(ovk::settings_build::kStatusHost);
  TempDir certs;
  ovk::test::TestPKI pki(certs.path());
  // The certificate carries the status host built into the launcher, and --connect-to leads that
  // host to this local server, so the dev host uses its normal address.
  ovk::testing::TestHTTPSServer web(pki.issue("status", {statusHost}));
  web.http().Get("/data/server.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(ovk::test::readFile(out), "application/json");
  });
  web.start();
  ovk::test::DevHostProcess host(
      OVK_DEVHOST_PATH, {{"APPDATA", t / "appdata"}, {"LOCALAPPDATA", t / "local"}, {"USERPROFILE", t / "home"}},
      {"--ca-file", pki.caFile(), "--connect-to", web.connectTo(statusHost)});
  ASSERT_TRUE(host.ready());
  json status = host.call("server:status", {});
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["ok"], true) << status.dump();
  const json& data = status["data"];
  EXPECT_EQ(data["error"], nullptr) << data.dump();
  // The whole document is compared, so the launcher must hand it on unchanged. The checks that
  // follow compare with literal values, which also catches a document that is wrong in the same
  // way on both sides.
  EXPECT_EQ(data["data"], readDoc(out)) << data.dump();
  EXPECT_EQ(data["data"]["server"], json({{"online", true}, {"players", 57}, {"max", 128}}));
  EXPECT_EQ(data["data"]["gates"][0]["status"], "ok");
  EXPECT_EQ(data["data"]["gates"][1]["status"], "none");
  EXPECT_EQ(data["data"]["providers"][0]["saran"], "jakarta");
}

}  // namespace
