// Every command the page can send reaches a handler: the names are taken from
// the page exactly as it is served (bridge.js's table, the page's one way to
// the host) and followed through App's routing into the tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <re2/re2.h>

#include "host/app.h"
#include "page/assets.h"

namespace {

using ovk::host::App;

std::string text(const ovk::page::Asset& a) {
  return std::string(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
}

std::set<std::string> matches(const std::string& in, const RE2& re) {
  std::set<std::string> out;
  re2::StringPiece rest(in);
  std::string name;
  while (RE2::FindAndConsume(&rest, re, &name)) out.insert(name);
  return out;
}

// The command names the served page sends.
std::set<std::string> pageCommandNames() {
  const auto* bridge = ovk::page::findAsset("bridge.js");
  if (!bridge) return {};
  const std::string b = text(*bridge);
  const auto from = b.find("const commands = {");
  const auto to = b.find("};", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return matches(b.substr(from, to - from), RE2(R"(:\s*'([^']+)')"));
}

// No page script but bridge.js names a command or reaches the host runtime's
// call: a command it bypassed would be missing from the table above.
TEST(CommandTables, OnlyTheBridgeCallsTheHost) {
  std::size_t scripts = 0;
  for (const auto& a : ovk::page::allAssets()) {
    if (!a.path.ends_with(".js") || a.path == "bridge.js") continue;
    ++scripts;
    SCOPED_TRACE(a.path);
    const std::string t = text(a);
    EXPECT_EQ(t.find("__ovkHost.call"), std::string::npos);
    EXPECT_EQ(matches(t, RE2(R"(\.call\(\s*'([^']+)')")), std::set<std::string>{});
  }
  EXPECT_GE(scripts, 3u) << "the page's scripts were not found";
}

template <typename Table>
std::set<std::string_view> namesOf(Table table) {
  auto list = ovk::commandNames(table);
  return {list.begin(), list.end()};
}

TEST(CommandTables, EveryNameThePageSendsReachesAHandler) {
  const auto names = pageCommandNames();
  ASSERT_GE(names.size(), 32u) << "bridge.js's table was not found in the served page";
  const auto app = namesOf(App::commands());
  const auto game = namesOf(ovk::game::GameService::commands());
  const auto cache = namesOf(ovk::servercache::CacheService::commands());
  const auto crash = namesOf(ovk::crash::CrashService::commands());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    switch (App::route(name)) {
      case App::Route::App:
        EXPECT_TRUE(app.contains(name));
        break;
      case App::Route::Game:
        EXPECT_TRUE(game.contains(name)) << "routed to the game service, which has no such command";
        break;
      case App::Route::Cache:
        EXPECT_TRUE(cache.contains(name)) << "routed to the cache service, which has no such command";
        break;
      case App::Route::Crash:
        EXPECT_TRUE(crash.contains(name)) << "routed to the crash commands, which have no such command";
        break;
      case App::Route::Unknown:
        ADD_FAILURE() << "no route";
        break;
    }
  }
  // And the other way: every command some table answers is one the page can send.
  for (const auto* table : {&app, &game, &cache, &crash}) {
    for (const auto& name : *table) EXPECT_TRUE(names.contains(std::string(name))) << name;
  }
}

// A name answered by one table but routed to another would never be answered.
// (A name twice in one table does not compile: each table asserts that.)
TEST(CommandTables, EveryTableNameRoutesToItsOwnTable) {
  const struct {
    const char* what;
    std::set<std::string_view> names;
    App::Route route;
  } tables[] = {
      {"app", namesOf(App::commands()), App::Route::App},
      {"game", namesOf(ovk::game::GameService::commands()), App::Route::Game},
      {"cache", namesOf(ovk::servercache::CacheService::commands()), App::Route::Cache},
      {"crash", namesOf(ovk::crash::CrashService::commands()), App::Route::Crash},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.what);
    for (const auto& name : t.names) EXPECT_EQ(App::route(name), t.route) << name;
  }
}

}  // namespace
