// The bridge as the page sees it: the real dev host, real settings files.
#include <gtest/gtest.h>

#include "devhost_process.h"
#include "temp_dir.h"

using ovk::test::DevHostProcess;
using ovk::test::TempDir;

namespace {

const std::string kDevHost = OVK_DEVHOST_PATH;

// Gives the JSON text of a string, so the two quotes count towards the size: quoted(65534) is
// 65536 bytes and just fits, quoted(65535) is 65537 and does not.
std::string quoted(std::size_t innerLen) { return "\"" + std::string(innerLen, 'x') + "\""; }

}  // namespace

TEST(Bridge, ArgumentLimitsComeFirstAndInOrder) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  // The rows fix the order of judgement: argument count, then size, then name. Four arguments to
  // an unknown name get as far as the name check, while a fifth is refused for its number whether
  // the name is known or not.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"no:such", {"1", "2", "3", "4"}, "Operasi tidak dikenal"},
      {"no:such", {"1", "2", "3", "4", "5"}, "Terlalu banyak argumen"},
      {"prefs:music", {"1", "2", "3", "4", "5"}, "Terlalu banyak argumen"},
      {"no:such", {quoted(65534)}, "Operasi tidak dikenal"},  // exactly 65536 bytes of JSON text
      {"no:such", {"1", quoted(65535)}, "Permintaan terlalu besar"},
      // Too many arguments is judged before their sizes.
      {"no:such", {quoted(65535), "2", "3", "4", "5"}, "Terlalu banyak argumen"},
  };
  for (const auto& c : cases) {
    std::string raw;
    auto r = host.call(c.name, c.args, &raw);
    ASSERT_TRUE(r.is_object()) << c.name;
    // Compared as raw text, because a parsed object would hide a change in key order or an extra
    // field.
    EXPECT_EQ(raw, std::string("{\"ok\":false,\"data\":null,\"error\":") + nlohmann::json(c.error).dump() + "}");
  }
}

TEST(Bridge, UnknownNamesAndMalformedBodies) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  // Names match exactly: a capital letter, a trailing space or the bare prefix each make a
  // different, unknown name.
  for (const char* name : {"", "Prefs:music", "prefs:music ", "prefs", "win:Close"}) {
    EXPECT_EQ(host.call(name, {})["error"], "Operasi tidak dikenal") << name;
  }
  // Each body breaks one requirement: it must be JSON, an object, with a string name and an array
  // of args. These fail as HTTP 400, whereas an unknown name is an ordinary answer with an error
  // in it.
  for (const char* body : {"", "[]", "{\"name\":1,\"args\":[]}", "{\"name\":\"x\"}", "{\"name\":\"x\",\"args\":{}}"}) {
    auto res = host.http().Post("/call", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
  }
}

TEST(Bridge, MusicPreferenceEndToEnd) {
  TempDir t;
  {
    // The inner block ends this host before a second one starts on the same folders, so the later
    // answer can only come from the file.
    DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
    ASSERT_TRUE(host.ready());
    std::string raw;
    host.call("prefs:music", {}, &raw);
    // With no settings file music counts as enabled, and stored tells this default apart from a
    // saved choice.
    EXPECT_EQ(raw, R"({"ok":true,"data":{"enabled":true,"stored":false}})");
    EXPECT_FALSE(ovk::test::exists(t / "appdata/ovk-launcher/settings.json")) << "reading writes nothing";

    const char* bad = "Preferensi musik tidak valid";
    // Reading takes no arguments at all; even a lone null is refused.
    EXPECT_EQ(host.call("prefs:music", {"null"})["error"], bad);
    // Setting takes exactly one JSON boolean. The text "true", the number 1, a boolean inside an
    // array and two booleans all fail, with nothing converted.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"null"}, {"\"true\""}, {"1"}, {"true", "true"}, {"[true]"}}) {
      EXPECT_EQ(host.call("prefs:setMusic", args)["error"], bad) << (args.empty() ? "" : args[0]);
    }
    // Checked after all the refused writes and before the first good one, since that one creates
    // the file.
    EXPECT_FALSE(ovk::test::exists(t / "appdata/ovk-launcher/settings.json"));

    host.call("prefs:setMusic", {"false"}, &raw);
    EXPECT_EQ(raw, R"({"ok":true,"data":null})");
    EXPECT_EQ(host.call("prefs:music", {})["data"], nlohmann::json::parse(R"({"enabled":false,"stored":true})"));
  }
  // A restart reads the stored choice back.
  DevHostProcess again(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(again.ready());
  EXPECT_EQ(again.call("prefs:music", {})["data"], nlohmann::json::parse(R"({"enabled":false,"stored":true})"));
}

TEST(Bridge, DamagedSettingsAnswerEveryCallAndAreNeverOverwritten) {
  TempDir t;
  ASSERT_TRUE(ovk::platform::makeDirs(t / "appdata/ovk-launcher").ok());
  const std::string file = t / "appdata/ovk-launcher/settings.json";
  // The text null parses as JSON but is not an object, so this reaches the object check rather
  // than a syntax error. It is written before the host starts because startup has to meet it.
  ovk::test::writeFile(file, "null");
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  const char* damaged = "Pengaturan harus objek JSON; file dipertahankan.";
  // The store's error comes before both routing and argument checks: no:such and the miscased
  // win:Close would otherwise be unknown operations, and prefs:music would reject its argument.
  for (const char* name : {"prefs:music", "prefs:setMusic", "config", "clipboard:read", "link:open", "no:such",
                           "fivem:info", "cache:info", "win:Close"}) {
    EXPECT_EQ(host.call(name, {"true"})["error"], damaged) << name;
  }
  // The size limit is judged before the store's error.
  EXPECT_EQ(host.call("prefs:setMusic", {quoted(65535)})["error"], "Permintaan terlalu besar");
  // The frameless window can still be minimised and closed.
  EXPECT_EQ(host.call("win:minimize", {}), nlohmann::json::parse(R"({"ok":true,"data":null})"));
  // The dev host lists what its shell was asked to do, newest last, so the last entry belongs to
  // the call just made.
  auto effects = nlohmann::json::parse(host.http().Get("/effects")->body);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.back()["op"], "minimize");
  EXPECT_EQ(host.call("win:close", {}), nlohmann::json::parse(R"({"ok":true,"data":null})"));
  // Waiting for the exit first means the file checks below also cover anything written during
  // shutdown.
  EXPECT_EQ(host.wait(), 0);
  EXPECT_EQ(ovk::test::readFile(file), "null");
  // No copy was set aside either: the damaged file stays in place under its own name.
  EXPECT_FALSE(ovk::test::exists(file + ".previous"));
}

TEST(Bridge, ClipboardAndWindowGoThroughTheShell) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  // Arguments are passed as JSON text, so a string carries its own quotes; the angle brackets must
  // come back unescaped.
  EXPECT_EQ(host.call("clipboard:write", {"\"salin <ini>\""})["ok"], true);
  EXPECT_EQ(host.call("clipboard:read", {})["data"], "salin <ini>");
  EXPECT_EQ(host.call("clipboard:write", {"null"})["ok"], true) << "null is the empty text";
  EXPECT_EQ(host.call("clipboard:read", {})["data"], "");
  // Exactly one string or null is accepted: a missing argument, a number and a second string are
  // all refused.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"1"}, {"\"a\"", "\"b\""}}) {
    EXPECT_EQ(host.call("clipboard:write", args)["error"], "Teks tidak valid");
  }
  EXPECT_EQ(host.call("win:minimize", {})["ok"], true);
  // Read before win:close, which ends the process that serves this list.
  auto effects = nlohmann::json::parse(host.http().Get("/effects")->body);
  ASSERT_FALSE(effects.empty());
  EXPECT_EQ(effects.back()["op"], "minimize");

  // Unlike prefs:music, closing tolerates a surplus argument.
  EXPECT_EQ(host.call("win:close", {"\"ignored\""})["ok"], true);
  EXPECT_EQ(host.wait(), 0);
}

TEST(Bridge, DialogAnswersAreQueued) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  // An answer can be posted with no dialog open, and it is judged on arrival: the save answer gets
  // 200, the open one below gets 400.
  auto ok = host.http().Post("/dialog", R"({"kind":"save","path":"/tmp/x.zip"})", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  auto bad = host.http().Post("/dialog", R"({"kind":"open","path":"/tmp"})", "application/json");
  EXPECT_EQ(bad->status, 400);
}

TEST(Bridge, ServesTheEmbeddedPageWithTheRuntime) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  auto page = host.http().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The page has to name the same runtime path that is fetched below, or its scripts would find no
  // __ovkHost to call.
  EXPECT_NE(page->body.find("/__ovk/runtime.js"), std::string::npos);
  EXPECT_TRUE(page->get_header_value("Content-Type").starts_with("text/html"));
  auto rt = host.http().Get("/__ovk/runtime.js");
  EXPECT_NE(rt->body.find("__ovkHost"), std::string::npos);
  // An unknown path is a plain 404; the page is not served in its place.
  EXPECT_EQ(host.http().Get("/no/such/file.js")->status, 404);
}

// Any page in a browser on this machine can send requests to the dev host:
// only its own address, its own origin and JSON bodies are served.
TEST(Bridge, RequestsFromOtherPagesAreRefused) {
  TempDir t;
  DevHostProcess host(kDevHost, ovk::test::devHostFolders(t));
  ASSERT_TRUE(host.ready());
  const std::string own = "127.0.0.1:" + std::to_string(host.port());
  // A write that would succeed if let through, so the stored flag read after the loop shows
  // whether any refused request took effect.
  const std::string body = R"({"name":"prefs:setMusic","args":[false]})";
  // Host and Origin are judged before the body type: the cross-site text/plain post gets 403, and
  // 415 appears only where no foreign header is sent.
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* type;
    int status;
  } cases[] = {
      {"a foreign Host (DNS rebinding)", {{"Host", "evil.example:" + std::to_string(host.port())}}, "application/json", 403},
      {"our address on another port", {{"Host", "127.0.0.1:1"}}, "application/json", 403},
      {"a foreign Origin", {{"Origin", "https://evil.example"}}, "application/json", 403},
      {"an opaque Origin", {{"Origin", "null"}}, "application/json", 403},
      {"our Origin over https", {{"Origin", "https://" + own}}, "application/json", 403},
      {"a simple cross-site form post", {{"Origin", "https://evil.example"}}, "text/plain", 403},
      {"a text body", {}, "text/plain", 415},
      {"a form body", {}, "application/x-www-form-urlencoded", 415},
      {"no body type", {}, "", 415},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The body does not fit /dialog, yet the same statuses are expected there, because the headers
    // are judged before the content.
    for (const char* path : {"/call", "/dialog"}) {
      auto res = host.http().Post(path, c.headers, body, c.type);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status) << path;
      EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), 1) << "one line of reason: " << res->body;
    }
  }
  auto page = host.http().Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403) << "the page and its events only on the dev host's own address";
  EXPECT_EQ(host.http().Get("/effects", {{"Origin", "https://evil.example"}})->status, 403);
  EXPECT_EQ(host.call("prefs:music", {})["data"]["stored"], false) << "nothing refused reached the host";

  // The page's own requests: our origin, JSON with a charset, localhost too.
  auto ours = host.http().Post("/call", {{"Origin", "http://" + own}}, body, "application/json; charset=utf-8");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->status, 200);
  auto local = host.http().Post("/call", {{"Host", "localhost:" + std::to_string(host.port())}},
                                R"({"name":"prefs:music","args":[]})", "application/json");
  ASSERT_TRUE(local);
  // False here is the value the accepted post above stored, as the default is true; it shows that
  // the request with our Origin was carried out and that localhost reaches the same host.
  EXPECT_EQ(nlohmann::json::parse(local->body)["data"]["enabled"], false);
}
