// The real window under Xvfb (the test runs inside xvfb-run and
// dbus-run-session): the launcher binary itself, and the probe, which is the
// same window shell with a scripted host and a page that checks the runtime.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "common/text.h"
#include "temp_dir.h"

namespace ovk::windowtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

struct Win {
  std::string id;
  int width = 0, height = 0, x = 0, y = 0;
};

std::vector<Win> windowsTitled(const std::string& title) {
  static const std::regex line(
      R"re(^\s*(0x[0-9a-f]+) "(.*)": .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)\s*$)re");
  std::vector<Win> out;
  const std::string text = capture({"xwininfo", "-root", "-tree"});
  for (std::string_view sv : ovk::splitList(text, '\n')) {
    const std::string l(sv);
    std::smatch m;
    if (std::regex_match(l, m, line) && m[2] == title) {
      out.push_back({m[1], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
    }
  }
  return out;
}

// Standard deviation of the window's pixels (0 for one flat colour) and its size.
struct Shot {
  int width = 0, height = 0;
  double spread = 0;
};
Shot screenshot(const std::string& dir, const Win& w) {
  std::string png = dir + "/shot.png";
  capture({"import", "-window", w.id, png});
  std::string info = capture({"/usr/bin/convert", png, "-format", "%w %h %[fx:standard_deviation]", "info:"});
  Shot s;
  std::sscanf(info.c_str(), "%d %d %lf", &s.width, &s.height, &s.spread);
  return s;
}

// The windows a program of the session manages that are shown now (no
// menus or popups, which X places without the window manager).
std::set<std::string> shownWindows() {
  std::set<std::string> out;
  const std::string ids = capture({"xdotool", "search", "--onlyvisible", "--name", ""});
  for (std::string_view sv : ovk::splitList(ids, '\n')) {
    const std::string id(sv);
    if (id.empty()) continue;
    if (capture({"xwininfo", "-id", id}).find("Override Redirect State: no") != std::string::npos) out.insert(id);
  }
  return out;
}

void xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  capture(argv);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = {{"LOCALAPPDATA", dir_ + "/local"}, {"APPDATA", dir_ + "/roaming"}, {"XDG_DATA_HOME", dir_ + "/xdg"}};
  }
  test::TempDir tmp_;
  std::string dir_ = tmp_.path();
  std::map<std::string, std::optional<std::string>> env_;
};

json reportOf(const std::string& out) {
  auto pos = out.find("REPORT ");
  if (pos == std::string::npos) return nullptr;
  auto end = out.find('\n', pos);
  return json::parse(out.substr(pos + 7, end - pos - 7), nullptr, false);
}

TEST_F(WindowTest, RuntimeCarriesCallsEventsClipboardAndKeepsLocalStorage) {
  const std::string data = dir_ + "/probe-data";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Child probe({OVK_PROBE_PATH, "checks", data}, dir_, env_);
    ASSERT_EQ(probe.waitExit(300s), std::optional<int>(0)) << probe.out() << probe.err();
    const std::string out = probe.out();
    json r = reportOf(out);
    ASSERT_TRUE(r.is_object()) << out << probe.err();

    EXPECT_EQ(out.find("STARTUP onUiThread=0"), 0u) << "startup runs first, off the UI thread";
    EXPECT_GT(out.find("SHUTDOWN"), out.find("REPORT")) << "shutdown hook after the loop ended";

    EXPECT_EQ(r["earlyHost"], true) << "runtime present before the first page script";
    EXPECT_EQ(r["frozen"], true);
    EXPECT_EQ(r["replaceIgnored"], true);

    EXPECT_EQ(r["echo"]["ok"], true);
    EXPECT_EQ(r["echo"]["data"]["name"], "echo");
    EXPECT_EQ(r["echo"]["data"]["args"], json({"1", "\"x\"", "{\"a\":null}", "null"}));
    EXPECT_EQ(r["echo"]["data"]["onUiThread"], false);
    EXPECT_EQ(r["unicode"]["data"]["args"], json({"\"é ✓ \u2028\""}));
    EXPECT_EQ(r["empty"]["data"]["args"], json::array());
    EXPECT_EQ(r["fail"], json({{"ok", false}, {"data", nullptr}, {"error", "Gagal"}})) << "a failure resolves";
    EXPECT_EQ(r["badArgs"], "rejected");
    EXPECT_EQ(r["noAnswer"], "the host gave no answer");
    EXPECT_EQ(r["strayLoad"], json({403, "not a host call"}));
    EXPECT_EQ(r["malformed"], json({400, "malformed host call"}));
    EXPECT_EQ(r["overlap"][1]["data"], "released") << "calls run concurrently";

    ASSERT_EQ(r["events"].size(), 5u) << r["events"].dump();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(r["events"][i], json({{"i", i}, {"text", "ü \u2028 </script> '\" \\"}}));
    }
    EXPECT_EQ(r["removedListenerCalls"], 0);

    EXPECT_EQ(r["clipboard"]["data"], "teks ✓ disalin");
    EXPECT_EQ(r["cssType"], "text/css; charset=utf-8");
    EXPECT_EQ(r["missing"], "failed");
    EXPECT_EQ(r["popup"], true) << "no new windows";
    EXPECT_EQ(r["stayed"], true) << "navigation outside the app, or to its call address, refused";

    if (run == 0) {
      EXPECT_TRUE(r["storedBefore"].is_null());
    } else {
      EXPECT_EQ(r["storedBefore"], "kept") << "local storage survives a restart";
    }
  }
}

// The values printed on lines "TAG <json>", in order.
std::vector<json> tagged(const std::string& out, const std::string& tag) {
  std::vector<json> found;
  size_t pos = 0;
  while ((pos = out.find(tag + " ", pos)) != std::string::npos) {
    if (pos == 0 || out[pos - 1] == '\n') {
      size_t end = out.find('\n', pos);
      found.push_back(json::parse(out.substr(pos + tag.size() + 1, end - pos - tag.size() - 1), nullptr, false));
    }
    pos += tag.size();
  }
  return found;
}

// Xvfb draws GL in software, so the tier the window picks on its own here is
// the light one; the variable forces either.
TEST_F(WindowTest, AmbienceTierIsForcedByTheEnvironmentOrPickedFromTheRenderer) {
  struct Case {
    std::optional<std::string> forced, compositingOff;
    std::string tier;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "light"},     {"full", std::nullopt, "full"}, {"light", std::nullopt, "light"},
      {"something else", std::nullopt, "light"}, {std::nullopt, "1", "light"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("OVK_AMBIENCE=" + c.forced.value_or("(unset)") +
                 " WEBKIT_DISABLE_COMPOSITING_MODE=" + c.compositingOff.value_or("(unset)"));
    auto env = env_;
    env["OVK_AMBIENCE"] = c.forced;
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = c.compositingOff;
    Child probe({OVK_PROBE_PATH, "ambience", dir_ + "/probe-data"}, dir_, env);
    ASSERT_EQ(probe.waitExit(300s), std::optional<int>(0)) << probe.out() << probe.err();
    json r = reportOf(probe.out());
    ASSERT_TRUE(r.is_object()) << probe.out() << probe.err();
    EXPECT_EQ(r["ambience"], c.tier);
  }
}

TEST_F(WindowTest, DialogsAskedFromAWorkerAnswerThePathOrEmptyWhenCancelled) {
  const std::string where = dir_ + "/dialogs";
  fs::create_directories(where);
  std::ofstream(where + "/ada.zip") << "already here";
  Child probe({OVK_PROBE_PATH, "dialogs", dir_ + "/probe-data", where}, dir_, env_);
  const auto focusDialog = [&](const std::string& title) {
    std::vector<Win> wins;
    bool shown = eventually(
        [&] {
          wins = windowsTitled(title);
          return wins.size() == 1 || !probe.running();
        },
        300s);
    if (!shown || wins.size() != 1) return false;
    xdo({"windowfocus", "--sync", wins[0].id});
    return true;
  };
  const auto answers = [&](const std::string& tag, size_t n) {
    eventually([&] { return tagged(probe.out(), tag).size() >= n || !probe.running(); }, 300s);
    return tagged(probe.out(), tag);
  };

  // Accepted as offered: the default folder and file name.
  ASSERT_TRUE(focusDialog("Simpan ZIP")) << probe.err();
  xdo({"key", "Return"});
  auto saves = answers("SAVE", 1);
  ASSERT_EQ(saves.size(), 1u) << probe.out();
  EXPECT_EQ(saves[0], where + "/crash.zip");

  // An existing file asks before it is replaced; declining, then cancelling,
  // answers "" and leaves the file alone.
  ASSERT_TRUE(focusDialog("Simpan ZIP"));
  xdo({"key", "ctrl+a"});
  xdo({"type", "--delay", "20", where + "/ada.zip"});
  const auto before = shownWindows();
  xdo({"key", "Return"});
  // The question is a window of its own; while it is shown there is no
  // answer yet (an answer without it would arrive instead).
  bool asked = eventually(
      [&] {
        for (const auto& id : shownWindows()) {
          if (!before.count(id)) return true;
        }
        return tagged(probe.out(), "SAVE").size() > 1 || !probe.running();
      },
      300s);
  EXPECT_TRUE(asked) << probe.err();
  EXPECT_EQ(tagged(probe.out(), "SAVE").size(), 1u) << "no answer while the question is open";
  xdo({"key", "Escape"});
  ASSERT_TRUE(focusDialog("Simpan ZIP"));
  xdo({"key", "Escape"});
  saves = answers("SAVE", 2);
  ASSERT_EQ(saves.size(), 2u) << probe.out();
  EXPECT_EQ(saves[1], "");

  ASSERT_TRUE(focusDialog("Pilih folder"));
  xdo({"key", "Escape"});
  auto folders = answers("FOLDER", 1);
  ASSERT_EQ(folders.size(), 1u) << probe.out();
  EXPECT_EQ(folders[0], "");

  EXPECT_EQ(probe.waitExit(120s), std::optional<int>(0)) << probe.err();
  std::ifstream kept(where + "/ada.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "already here");
}

TEST_F(WindowTest, DragOnlyFromTheTitleBarAndNoBrowserKeysOrZoom) {
  Child probe({OVK_PROBE_PATH, "idle", dir_ + "/probe-data"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return probe.out().find("READY") != std::string::npos || !probe.running(); }, 300s))
      << probe.err();
  ASSERT_TRUE(probe.running()) << probe.err();
  auto wins = windowsTitled("Window Probe");
  ASSERT_EQ(wins.size(), 1u);
  const Win start = wins[0];

  // On the controls: pressed and moved, the window stays.
  xdo({"mousemove", "--sync", std::to_string(start.x + start.width - 40), std::to_string(start.y + 20), "mousedown",
       "1"});
  for (int i = 0; i < 20; ++i) {
    xdo({"mousemove", "--sync", std::to_string(start.x + 100 + i * 5), std::to_string(start.y + 100 + i * 5)});
  }
  xdo({"mouseup", "1"});
  wins = windowsTitled("Window Probe");
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0].x, start.x);
  EXPECT_EQ(wins[0].y, start.y);

  // On the bar: the window follows the pointer.
  xdo({"mousemove", "--sync", std::to_string(start.x + 100), std::to_string(start.y + 20), "mousedown", "1"});
  int step = 0;
  bool moved = eventually([&] {
    ++step;
    xdo({"mousemove", "--sync", std::to_string(start.x + 100 + 50 + step % 7), std::to_string(start.y + 20 + 40)});
    auto now = windowsTitled("Window Probe");
    return now.size() == 1 && (now[0].x != start.x || now[0].y != start.y);
  });
  xdo({"mouseup", "1"});
  EXPECT_TRUE(moved);

  // Browser keys and zoom do nothing to the page, yet the page still sees
  // every key (its key-capture dialog binds F5 like any other key).
  xdo({"windowfocus", "--sync", start.id});
  for (const char* key : {"F5", "ctrl+r", "ctrl+shift+r", "ctrl+plus", "ctrl+minus", "ctrl+0", "ctrl+f", "ctrl+p", "F7",
                          "F12", "ctrl+shift+i", "alt+Left"}) {
    xdo({"key", key});
  }
  xdo({"keydown", "ctrl", "click", "4", "click", "4", "click", "5", "keyup", "ctrl"});
  xdo({"key", "x"});
  ASSERT_TRUE(eventually([&] { return probe.out().find("KEY \"x\"") != std::string::npos; }, 300s)) << probe.out();
  const std::string seen = probe.out();
  EXPECT_NE(seen.find("KEY \"F5\""), std::string::npos) << seen;
  EXPECT_EQ(seen.find("READY"), seen.rfind("READY")) << "the page never reloaded: " << seen;
  EXPECT_EQ(seen.find("RESIZED"), std::string::npos) << "the page was never zoomed: " << seen;

  // A polite kill ends it like the close button: shutdown hook, exit 0.
  probe.signal(SIGTERM);
  EXPECT_EQ(probe.waitExit(120s), std::optional<int>(0));
  EXPECT_NE(probe.out().find("SHUTDOWN"), std::string::npos);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_F(WindowTest, SideMouseButtonsReachThePageButNeverGoBack) {
  Child probe({OVK_PROBE_PATH, "buttons", dir_ + "/probe-data"}, dir_, env_);
  ASSERT_TRUE(
      eventually([&] { return probe.out().find("READY \"?2\"") != std::string::npos || !probe.running(); }, 300s))
      << probe.err();
  auto wins = windowsTitled("Window Probe");
  ASSERT_EQ(wins.size(), 1u);
  const Win w = wins[0];
  xdo({"windowfocus", "--sync", w.id});
  xdo({"mousemove", "--sync", std::to_string(w.x + w.width / 2), std::to_string(w.y + w.height / 2)});
  // Back and forward, as buttons and as keys; then a key that marks the end.
  xdo({"click", "8", "click", "9", "click", "8"});
  xdo({"key", "alt+Left", "alt+Right", "alt+Left"});
  xdo({"key", "x"});
  ASSERT_TRUE(eventually([&] { return probe.out().find("KEY \"x\"") != std::string::npos; }, 300s)) << probe.out();
  const std::string seen = probe.out();
  // The page numbers the side buttons 3 (back) and 4 (forward).
  EXPECT_EQ(count(seen, "MOUSE \"mousedown 3\"\n"), 2u) << seen;
  EXPECT_EQ(count(seen, "MOUSE \"mousedown 4\"\n"), 1u) << seen;
  EXPECT_EQ(count(seen, "MOUSE \"mouseup 3\"\n"), 2u) << seen;
  EXPECT_EQ(count(seen, "READY"), 1u) << "the page never went back to the one before: " << seen;
  probe.signal(SIGTERM);
  EXPECT_EQ(probe.waitExit(120s), std::optional<int>(0));
}

TEST_F(WindowTest, SecondStartWhileQuittingWaitsAndThenStarts) {
  // A clipboard manager that never answers keeps the quitting launcher in its
  // clipboard hand-over for a while; a second start arrives meanwhile, waits
  // for it to end, and then shows its own window.
  Child manager({OVK_PROBE_PATH, "clipboard-manager"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return manager.out().find("READY") != std::string::npos || !manager.running(); }))
      << manager.err();
  Child first({OVK_PROBE_PATH, "store", dir_ + "/probe-data"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return first.out().find("QUITTING") != std::string::npos || !first.running(); }, 300s))
      << first.err();
  ASSERT_TRUE(eventually([&] { return windowsTitled("Window Probe").empty(); }, 300s));
  ASSERT_TRUE(first.running()) << "still handing over the clipboard";
  Child second({OVK_PROBE_PATH, "idle", dir_ + "/probe-data-2"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return second.out().find("WAITING") != std::string::npos || !second.running(); }, 300s))
      << second.out() << second.err();
  EXPECT_EQ(first.waitExit(300s), std::optional<int>(0)) << first.out() << first.err();
  EXPECT_EQ(count(first.out(), "STARTUP"), 1u) << first.out();
  ASSERT_TRUE(eventually([&] { return second.out().find("READY") != std::string::npos || !second.running(); }, 300s))
      << second.out() << second.err();
  EXPECT_EQ(windowsTitled("Window Probe").size(), 1u);
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(300s), std::optional<int>(0)) << second.err();
  manager.signal(SIGTERM);
}

TEST_F(WindowTest, SecondStartWhileCallsStillRunWaitsForTheFirstToEnd) {
  // The window is closed while a call of the first still runs (an
  // installation being stopped, say). Until every call has answered the
  // first keeps the single-instance name: a second start waits for it to
  // end instead of running beside work the first has not finished, or
  // vanishing; then it shows its own window.
  Child first({OVK_PROBE_PATH, "linger", dir_ + "/probe-data"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return first.out().find("LINGERING") != std::string::npos || !first.running(); }, 300s))
      << first.err();
  ASSERT_TRUE(eventually([&] { return windowsTitled("Window Probe").empty(); }, 300s));
  ASSERT_TRUE(first.running());
  Child second({OVK_PROBE_PATH, "idle", dir_ + "/probe-data-2"}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return second.out().find("WAITING") != std::string::npos || !second.running(); }, 300s))
      << second.out() << second.err();
  EXPECT_EQ(count(second.out(), "STARTUP"), 0u) << second.out();
  EXPECT_EQ(count(first.out(), "SHUTDOWN"), 0u) << "the host ended before its call";
  std::ofstream(dir_ + "/probe-data/release").put('\n');
  EXPECT_EQ(first.waitExit(300s), std::optional<int>(0)) << first.out() << first.err();
  const std::string out = first.out();
  ASSERT_NE(out.find("SHUTDOWN"), std::string::npos) << out;
  EXPECT_LT(out.find("RELEASED"), out.find("SHUTDOWN")) << out;
  ASSERT_TRUE(eventually([&] { return second.out().find("READY") != std::string::npos || !second.running(); }, 300s))
      << second.out() << second.err();
  EXPECT_EQ(count(second.out(), "STARTUP"), 1u) << second.out();
  EXPECT_EQ(windowsTitled("Window Probe").size(), 1u);
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(300s), std::optional<int>(0)) << second.err();
}

TEST_F(WindowTest, LauncherShowsOneFramelessWindowAndClosesFromThePage) {
  Child first({OVK_LAUNCHER_PATH}, dir_, env_);
  ASSERT_TRUE(eventually([&] { return windowsTitled("Orvanel Launcher").size() == 1 || !first.running(); }, 300s))
      << first.err();
  Win w = windowsTitled("Orvanel Launcher").at(0);
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);

  std::string hints = capture({"xprop", "-id", w.id, "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS"});
  EXPECT_NE(hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0,"), std::string::npos)
      << "no decorations: " << hints;
  EXPECT_NE(hints.find("minimum size: 1280 by 720"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 1280 by 720"), std::string::npos) << "not resizable: " << hints;

  // The page paints over the flat night colour.
  Shot shot;
  EXPECT_TRUE(eventually(
      [&] {
        shot = screenshot(dir_, w);
        return shot.spread > 0.02;
      },
      300s))
      << "spread " << shot.spread;
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 720);

  // A second start hands over and ends; still one window.
  {
    Child second({OVK_LAUNCHER_PATH}, dir_, env_);
    EXPECT_EQ(second.waitExit(300s), std::optional<int>(0)) << second.err();
  }
  EXPECT_EQ(windowsTitled("Orvanel Launcher").size(), 1u);
  EXPECT_TRUE(first.running());

  // The page's close button ("win:close") ends the launcher with 0. The
  // page may still be wiring its buttons: click again until it ends.
  const std::string cx = std::to_string(w.x + 1280 - 23), cy = std::to_string(w.y + 17);
  bool ended = eventually(
      [&] {
        xdo({"mousemove", "--sync", cx, cy, "click", "1"});
        return eventually([&] { return !first.running(); }, 10s);
      },
      300s);
  EXPECT_TRUE(ended);
  EXPECT_EQ(first.waitExit(10s), std::optional<int>(0)) << first.err();
  EXPECT_TRUE(fs::is_directory(dir_ + "/local/OrvanelLauncher/WebKitGTK")) << "web view data under LOCALAPPDATA";
}

TEST_F(WindowTest, WithoutASessionBusTheLauncherStillStarts) {
  auto env = env_;
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + dir_ + "/no-bus-here";
  Child launcher({OVK_LAUNCHER_PATH}, dir_, env);
  EXPECT_TRUE(eventually([&] { return windowsTitled("Orvanel Launcher").size() == 1 || !launcher.running(); }, 300s))
      << launcher.err();
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.waitExit(300s), std::optional<int>(0)) << launcher.err();
}

TEST_F(WindowTest, WithoutADisplayOneLineOnStandardErrorAndExitCode1) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"no display at all", std::nullopt},
      {"a display that does not exist", ":4242"},
  };
  for (const auto& [name, display] : cases) {
    SCOPED_TRACE(name);
    auto env = env_;
    env["DISPLAY"] = display;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    Child c({OVK_LAUNCHER_PATH}, dir_, env);
    EXPECT_EQ(c.waitExit(120s), std::optional<int>(1));
    std::string err = c.err();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n') << err;
    EXPECT_TRUE(c.out().empty()) << c.out();
  }
}

}  // namespace
}  // namespace ovk::windowtest
