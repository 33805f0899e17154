// ovk-admin's check verbs: check-config beside what the launcher's "config"
// reports for the same document served to the dev host; check-status and
// check-manifest on tables of documents.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "admin_run.h"
#include "build_settings.h"
#include "devhost_process.h"
#include "net/written_url.h"
#include "test_pki.h"
#include "test_server.h"

namespace {

using nlohmann::json;
using ovk::test::AdminRun;
using ovk::test::runAdmin;
using ovk::test::TempDir;
namespace sb = ovk::settings_build;

// The test server's certificate is issued for this host and its --connect-to argument is built
// from it, so the dev host can ask for its built-in address and still reach the local server. The
// parse result is dereferenced unchecked, so kConfigURL must be a URL that readWrittenURL accepts.
std::string configHost() { return ovk::net::readWrittenURL(sb::kConfigURL)->host; }
std::string configPath() {
  // Searching from two characters past "//" skips the scheme's own slashes. With an https scheme
  // "//" is at index 6, so the search starts at 8, the first character of the host, and stops at
  // the slash that opens the path. The URL must have a path: without one find gives npos and
  // substr throws.
  std::string url(sb::kConfigURL);
  return url.substr(url.find('/', url.find("//") + 2));
}

// The keys check-config lists as skipped, in its order.
std::vector<std::string> skippedKeys(const std::string& out) {
  std::vector<std::string> keys;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The prefix "skip   " is 7 characters long, and the key runs from there to the first colon.
    // For "skip   links: ..." the colon is at 12, so 12 - 7 = 5 characters are taken, "links".
    if (line.rfind("skip   ", 0) == 0) keys.push_back(line.substr(7, line.find(':') - 7));
  }
  return keys;
}

// What the launcher reports through the dev host when the configuration
// endpoint answers `body`.
json launcherConfig(const std::string& body) {
  // Declaration order matters here: locals are destroyed in reverse, so the dev host ends before
  // the server it talks to, and the certificate folder goes last.
  TempDir certs;
  ovk::test::TestPKI pki(certs.path());
  ovk::testing::TestHTTPSServer server(pki.issue("endpoints", {configHost()}));
  server.http().Get(configPath(), [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  server.start();
  TempDir t;
  ovk::test::DevHostProcess host(OVK_DEVHOST_PATH, ovk::test::devHostFolders(t),
                                 {"--ca-file", pki.caFile(), "--connect-to", server.connectTo(configHost())});
  // A null result fails the caller's is_object() assertion, so a host that did not start is
  // reported under the case's name instead of being indexed.
  if (!host.ready()) return nullptr;
  return host.call("config", {})["data"];
}

TEST(AdminCheckConfig, SkipsTheKeysTheLauncherSkips) {
  // The baseline has to pass without a skipped key, since the cases below change copies of it. The
  // empty "rules" link and the empty gate list are part of what must be accepted.
  const json valid = {
      {"serverName", "Orvanel Senmire"},
      {"discordInvite", "orvanel"},
      {"cachePackage", {{"manifestUrl", "https://unduh.orvanel-senmire.id/ovk/manifest.json"}}},
      {"links", {{"discord", "https://discord.gg/orvanel"}, {"rules", ""}}},
      {"news", json::array({{{"day", "15"}, {"month", "Des"}, {"title", "Paket baru"}, {"body", "Unduh sekarang."}}})},
      {"gates", json::array()},
  };
  // Works on a copy, so cases do not affect one another. A key that the baseline lacks, such as
  // "padding", is added rather than replaced.
  auto with = [&](const char* key, json value) {
    json d = valid;
    d[key] = std::move(value);
    return d.dump();
  };
  struct Case {
    std::string name;
    std::string body;
    int code;
    std::vector<std::string> skipped;
  };
  // Exit status 1 covers two outcomes: a document used with some keys skipped, and one refused as
  // a whole, which lists no keys. The padding alone is 1048576 bytes, exactly 1 MiB, so the rest
  // of the document pushes it over.
  const std::vector<Case> cases = {
      {"valid", valid.dump(), 0, {}},
      {"serverName", with("serverName", std::string(61, 'n')), 1, {"serverName"}},
      {"discordInvite", with("discordInvite", "bad_invite"), 1, {"discordInvite"}},
      {"cachePackage", with("cachePackage", json::object()), 1, {"cachePackage"}},
      {"links", with("links", {{"Discord", "https://discord.gg/x"}}), 1, {"links"}},
      {"news", with("news", json::array({{{"day", "1"}, {"month", "Jan"}, {"title", "t"}}})), 1, {"news"}},
      {"several", [&] {
         // Two faults in one document show that checking goes on after the first, and the vector
         // comparison also fixes the order in which they are listed.
         json d = valid;
         d["serverName"] = "";
         d["news"] = "berita";
         return d.dump();
       }(), 1, {"serverName", "news"}},
      {"not an object", "[1, 2, 3]", 1, {}},
      {"over 1 MiB", with("padding", std::string(1048576, ' ')), 1, {}},
  };
  for (const auto& c : cases) {
    TempDir t;
    ovk::test::writeFile(t / "config.json", c.body);
    AdminRun r = runAdmin({"check-config", t / "config.json"});
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    EXPECT_EQ(skippedKeys(r.out), c.skipped) << c.name << "\n" << r.out;

    json launcher = launcherConfig(c.body);
    ASSERT_TRUE(launcher.is_object()) << c.name;
    // Chosen by case name: a new case whose document is refused as a whole must be added here, or
    // the test will expect the source "web" for it. Skipped keys do not make a document refused.
    const bool accepted = c.name != "not an object" && c.name != "over 1 MiB";
    EXPECT_EQ(launcher["config"]["source"], accepted ? "web" : "lokal") << c.name;
    // An empty vector converts to an empty JSON array, so with nothing skipped the launcher must
    // report [] and not null.
    EXPECT_EQ(launcher["config"]["skipped"], json(c.skipped)) << c.name;
    // The marker is 15 characters with its newline, so parsing starts at the JSON itself. The view
    // must be the last thing printed, because json::parse throws on text after the value.
    if (accepted) {
      // The view check-config prints is the page's, but for the time stamp.
      auto printed = json::parse(r.out.substr(r.out.find("the page gets:\n") + 15));
      // The two programs build their views at different moments, so the launcher's value is copied
      // over before the whole views are compared.
      printed["config"]["at"] = launcher["config"]["at"];
      EXPECT_EQ(printed, launcher) << c.name;
    } else {
      EXPECT_NE(r.err.find("config.json: "), std::string::npos) << r.err;
    }
  }
}

TEST(AdminCheckStatus, AcceptsWhatTheLauncherAcceptsAndShowsEachGate) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const json valid = {
      {"ts", now},
      {"server", {{"online", true}, {"players", 12}, {"max", 128}}},
      {"gates", json::array({{{"id", "utama"}, {"status", "ok"}, {"ping_ms", 20}},
                             {{"id", "jakarta"}, {"status", "warn"}, {"ping_ms", 12.5}}})},
      {"providers", json::array({{{"id", "telkom"}, {"label", "Telkomsel"}, {"saran", "jakarta"}}})},
  };
  TempDir t;
  ovk::test::writeFile(t / "ok.json", valid.dump());
  AdminRun ok = runAdmin({"check-status", t / "ok.json"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  // Player counts belong to the server and are repeated on each gate's line. A whole ping prints
  // without decimals, while 12.5 keeps its fraction.
  EXPECT_NE(ok.out.find("gate Orvanel (utama): Normal, ping 20 ms, players 12/128\n"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("gate Jakarta (jakarta): Terganggu, ping 12.5 ms, players 12/128\n"), std::string::npos)
      << ok.out;

  // Ten minutes of age is no fault: the exit status stays 0, but the delay text replaces the state
  // that "warn" would give. A null ping is accepted and shown as a dash, whereas a missing
  // "ping_ms" is refused below.
  json late = valid;
  late["ts"] = now - 600;
  late["gates"][1]["ping_ms"] = nullptr;
  ovk::test::writeFile(t / "late.json", late.dump());
  AdminRun old = runAdmin({"check-status", t / "late.json"});
  EXPECT_EQ(old.code, 0) << old.err;
  EXPECT_NE(old.out.find("gate Jakarta (jakarta): Data tertunda, ping –, players 12/128 (terakhir)\n"),
            std::string::npos)
      << old.out;

  struct Case {
    std::string name;
    std::function<void(json&)> spoil;
    std::string named;
  };
  const std::vector<Case> refused = {
      {"ts 0", [](json& d) { d["ts"] = 0; }, "\"ts\" must be"},
      {"fractional players", [](json& d) { d["server"]["players"] = 1.5; }, "\"server\".\"players\" must be a whole"},
      {"players over max", [](json& d) { d["server"]["players"] = 200; }, "\"server\".\"players\" must not be greater than \"max\""},
      {"gate without ping", [](json& d) { d["gates"][0].erase("ping_ms"); }, "\"gates\"[0]: \"ping_ms\" is missing"},
      {"bad status", [](json& d) { d["gates"][1]["status"] = "down"; }, "\"gates\"[1]: \"status\" must be"},
      {"21 gates", [](json& d) { d["gates"] = json::array(); for (int i = 0; i < 21; ++i) d["gates"].push_back({{"id", "g"}, {"status", "ok"}, {"ping_ms", 1}}); },
       "\"gates\" has 21 entries"},
      {"no providers", [](json& d) { d.erase("providers"); }, "\"providers\" must be a list"},
      {"bad saran", [](json& d) { d["providers"][0]["saran"] = "bogor"; }, "\"providers\"[0]: \"saran\" must be"},
  };
  for (const auto& c : refused) {
    // A fresh copy per case, so the fault planted by spoil is the only difference from the
    // accepted document.
    json d = valid;
    c.spoil(d);
    ovk::test::writeFile(t / "bad.json", d.dump());
    AdminRun r = runAdmin({"check-status", t / "bad.json"});
    EXPECT_EQ(r.code, 1) << c.name;
    // Joining the file name and the expected text requires the complaint to follow the name
    // directly, so a match elsewhere in the output does not count.
    EXPECT_NE(r.err.find("bad.json: " + c.named), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("Format data status tidak valid"), std::string::npos) << r.err;
  }
}

TEST(AdminCheckManifest, NamesTheKeyAtFault) {
  const json valid = {{"version", "2026.12.15"},
                      {"updated", "2026-12-15T08:00:00Z"},
                      {"size", 1234},
                      {"url", "https://unduh.orvanel-senmire.id/ovk/ovk-cache-2026.12.15.zip"},
                      {"sha256", std::string(64, 'A')}};
  struct Case {
    std::string name;
    std::string body;
    int code;
    std::string named;
  };
  // Taking a json value lets a case change the type as well as the content: "size" becomes the
  // text "1234" in one of them.
  auto with = [&](const char* key, json value) {
    json d = valid;
    d[key] = std::move(value);
    return d.dump();
  };
  const std::vector<Case> cases = {
      {"valid", valid.dump(), 0, ""},
      {"version", with("version", ".."), 1, "m.json: \"version\" must not be"},
      {"size", with("size", 0), 1, "m.json: \"size\" must be an integer"},
      {"size type", with("size", "1234"), 1, "m.json: not a manifest the launcher can read"},
      {"sha256", with("sha256", std::string(63, 'a')), 1, "m.json: \"sha256\" must be 64"},
      {"url", with("url", "http://unduh.orvanel-senmire.id/x.zip"), 1, "Alamat unduhan harus HTTPS publik."},
      {"too large", with("updated", std::string(65536, 'u')), 1, "larger than the launcher's limit of 65536"},
  };
  for (const auto& c : cases) {
    TempDir t;
    ovk::test::writeFile(t / "m.json", c.body);
    AdminRun r = runAdmin({"check-manifest", t / "m.json"});
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    // The valid case names no message, so its exit status alone is judged.
    if (!c.named.empty()) {
      EXPECT_NE(r.err.find(c.named), std::string::npos) << c.name << "\n" << r.err;
    }
  }

  // A package that is not the one described.
  TempDir t;
  ovk::test::writeFile(t / "m.json", valid.dump());
  // The package is 1234 bytes, exactly the manifest's "size", so a length check cannot reject it
  // first and the hash has to be what differs.
  ovk::test::writeFile(t / "p.zip", std::string(1234, 'z'));
  AdminRun r = runAdmin({"check-manifest", t / "m.json", "--package", t / "p.zip"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("p.zip: its SHA-256 is not the manifest's"), std::string::npos) << r.err;
}

}  // namespace
