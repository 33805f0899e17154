// orvanel-launcher.exe under Wine, with a display (Xvfb). Wine has no WebView2
// runtime, so:
//  - with Microsoft's own WebView2Loader.dll the launcher meets the missing
//    runtime: the player declines and it ends with 1 and one line;
//  - with the tests' WebView2Loader.dll (webview2/test_webview2.cpp) beside it
//    the launcher opens its window and web view, and the test plays the page
//    and the runtime through that DLL's control pipe: the window, the
//    settings, the page served from memory and nothing else, navigation,
//    bridge calls, the single-instance hand-over, a start waiting for a
//    launcher that is leaving, quitting, and the end of the session.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "page/assets.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/windows/win32.h"
#include "program_process.h"
#include "temp_dir.h"
#include "win_support.h"

namespace ovk::test {
namespace {

using json = nlohmann::json;
using platform::win::toWide;

constexpr const wchar_t* kWindowClass = L"OrvanelLauncherWindow";
constexpr const wchar_t* kInstanceName = L"Local\\id.orvanelsenmire.Launcher";
constexpr std::string_view kOrigin = "https://app.orvanel.invalid/";
constexpr std::string_view kDeclined = "Runtime Microsoft Edge WebView2 tidak terpasang dan pemasangannya ditolak";

std::string pipeName() {
  static std::atomic<int> n{0};
  return "\\\\.\\pipe\\ovk-test-webview2-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++n);
}

bool instanceNameFree() {
  platform::win::UniqueHandle m(::CreateMutexW(nullptr, FALSE, kInstanceName));
  return m && ::GetLastError() != ERROR_ALREADY_EXISTS;
}

// The launcher copied into a folder of its own with the loader the test
// chooses beside it, and the player's folders in the same temp folder.
class Launcher {
 public:
  explicit Launcher(const std::string& loader, const std::string& program = "orvanel-launcher.exe") {
    bin_ = tmp_ / "bin";
    EXPECT_TRUE(platform::makeDirs(bin_).ok());
    installProgram(besideThisProgram(program), exe());
    installProgram(besideThisProgram(loader), platform::joinPath(bin_, "WebView2Loader.dll"));
  }
  std::string exe() const { return platform::joinPath(bin_, "orvanel-launcher.exe"); }
  std::string localAppData() const { return tmp_ / "local"; }
  std::string stderrText() const {
    auto r = platform::readFile(tmp_ / "first-stderr.txt");
    return r ? *r : std::string();
  }
  // Each start writes its output to files of its own ("first", "second").
  ProgramOptions options(const std::string& run) const {
    ProgramOptions o;
    o.env["LOCALAPPDATA"] = localAppData();
    o.env["APPDATA"] = tmp_ / "roaming";
    o.env["USERPROFILE"] = tmp_.path();
    o.env["OVK_TEST_WEBVIEW2_PIPE"] = pipe_;
    o.env["OVK_CHILD_RECORD"] = tmp_ / "browser.txt";
    o.env["OVK_PROBE_SHUTDOWN"] = shutdownNote();
    o.stdoutFile = tmp_ / (run + "-stdout.txt");
    o.stderrFile = tmp_ / (run + "-stderr.txt");
    return o;
  }
  ProgramProcess start(const std::string& run = "first", std::vector<std::string> args = {}) const {
    auto o = options(run);
    o.args = std::move(args);
    auto p = ProgramProcess::start(exe(), o);
    if (!p) throw std::runtime_error(p.error().message);
    return std::move(*p);
  }
  const TempDir& tmp() const { return tmp_; }
  // Where the probe's shutdown hook leaves its mark.
  std::string shutdownNote() const { return tmp_ / "shutdown.txt"; }
  bool shutDown() const { return platform::readFile(shutdownNote()).ok(); }

  // One request to the test WebView2 in the running launcher. Its pipe
  // exists once the launcher created its environment: asked for a bounded
  // number of times until then.
  json ask(const json& request) const {
    const std::wstring name = toWide(pipe_);
    platform::win::UniqueHandle pipe;
    for (int i = 0; i < 600 && !pipe; ++i) {
      pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      if (!pipe) {
        if (::GetLastError() == ERROR_PIPE_BUSY)
          ::WaitNamedPipeW(name.c_str(), 1000);
        else
          ::Sleep(100);
      }
    }
    if (!pipe) return json{{"error", "no control pipe"}};
    const std::string line = request.dump() + "\n";
    DWORD n = 0;
    ::WriteFile(pipe.get(), line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    std::string answer;
    char buf[4096];
    while (::ReadFile(pipe.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
      answer.append(buf, n);
      if (answer.back() == '\n') break;
    }
    auto doc = json::parse(answer, nullptr, false);
    return doc.is_discarded() ? json{{"error", "bad answer: " + answer}} : doc;
  }

  // The page's call through a web message, and the answer posted back.
  json call(int id, const std::string& name, const json& args = json::array()) const {
    json texts = json::array();
    for (const auto& a : args) texts.push_back(a.dump());
    json message = {{"id", id}, {"name", name}, {"args", texts}};
    ask({{"op", "message"}, {"source", std::string(kOrigin) + "index.html"}, {"json", message.dump()}});
    return answerTo(id);
  }
  json answerTo(int id) const {
    const std::string tag = "{\"id\":" + std::to_string(id) + ",";
    if (!ask({{"op", "waitPosted"}, {"contains", tag}}).value("seen", false)) return json{};
    for (const std::string& text : posted()) {
      if (text.starts_with(tag)) return json::parse(text);
    }
    return json{};
  }
  // Every message posted to the page so far, in order. A copy: the state's
  // answer is a temporary, and a loop over a part of it would outlive it.
  std::vector<std::string> posted() const {
    const json state = ask({{"op", "state"}});
    std::vector<std::string> out;
    for (const auto& p : state.value("posted", json::array())) out.push_back(p.get<std::string>());
    return out;
  }

 private:
  TempDir tmp_;
  std::string bin_;
  std::string pipe_ = pipeName();
};

// Until done() holds, asked a bounded number of times (a launcher under
// Wine takes seconds to start on a busy machine).
bool waitLong(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    ::Sleep(100);
  }
  return false;
}

std::string withoutCR(std::string s) {
  std::erase(s, '\r');
  return s;
}

// The page is on its way: the web view navigated to the app's start page.
void waitForPage(const Launcher& l) {
  for (int i = 0; i < 1200; ++i) {
    if (!l.ask({{"op", "state"}})["navigations"].empty()) return;
    ::Sleep(100);
  }
  FAIL() << "the launcher never navigated";
}

HWND launcherWindow() {
  HWND h = nullptr;
  waitLong([&] { return (h = ::FindWindowW(kWindowClass, nullptr)) != nullptr; });
  return h;
}

class WindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
    process_.emplace(launcher_.start());
    waitForPage(launcher_);
  }
  void TearDown() override {
    if (process_ && process_->running()) process_->kill();
  }
  Launcher launcher_{"ovk_test_webview2.dll"};
  std::optional<ProgramProcess> process_;
};

TEST_F(WindowShell, WindowIsTheFramelessStageWithTheSettingsApplied) {
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);
  wchar_t title[64] = {};
  ::GetWindowTextW(w, title, 64);
  EXPECT_EQ(std::wstring(title), L"Orvanel Launcher");
  const LONG_PTR style = ::GetWindowLongPtrW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);  // the taskbar button minimises it
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);  // no resizing by the edges
  EXPECT_TRUE(::IsWindowVisible(w));
  RECT client;
  ::GetClientRect(w, &client);
  const UINT dpi = ::GetDpiForWindow(w);
  EXPECT_EQ(client.right, ::MulDiv(1280, static_cast<int>(dpi), 96));
  EXPECT_EQ(client.bottom, ::MulDiv(720, static_cast<int>(dpi), 96));

  json s = launcher_.ask({{"op", "state"}});
  const json& settings = s["settings"];
  for (const char* off :
       {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
        "AreBrowserAcceleratorKeysEnabled", "IsPinchZoomEnabled", "IsSwipeNavigationEnabled", "AreHostObjectsAllowed",
        "IsGeneralAutofillEnabled", "IsPasswordAutosaveEnabled"}) {
    EXPECT_EQ(settings.value(off, true), false) << off;
  }
  for (const char* on :
       {"IsScriptEnabled", "IsWebMessageEnabled", "IsReputationCheckingRequired", "IsNonClientRegionSupportEnabled"}) {
    EXPECT_EQ(settings.value(on, false), true) << on;
  }
  EXPECT_EQ(s["controller"]["background"], json({255, 7, 13, 11}));
  EXPECT_EQ(s["controller"]["allowExternalDrop"], false);
  EXPECT_EQ(s["controller"]["bounds"], json({0, 0, client.right, client.bottom}));
  EXPECT_EQ(s["environment"]["userDataFolder"],
            platform::joinPath(launcher_.localAppData(), "OrvanelLauncher", "WebView2"));
  EXPECT_EQ(s["environment"]["targetVersion"], "131.0.2903.40");
  EXPECT_EQ(s["filters"], json::parse(R"([{"uri":"https://app.orvanel.invalid/*","context":0}])"));
  ASSERT_EQ(s["scripts"].size(), 1u);
  const std::string script = s["scripts"][0];
  EXPECT_NE(script.find("__ovkHost"), std::string::npos);
  EXPECT_NE(script.find("chrome.webview"), std::string::npos);
  // The runtime takes the title bar's drag region itself.
  EXPECT_NE(script.find("dragBy = 'region'"), std::string::npos);
  EXPECT_EQ(s["navigations"], json({std::string(kOrigin) + "index.html"}));
}

TEST_F(WindowShell, ServesThePageFromMemoryAndNothingElse) {
  for (const auto& asset : page::allAssets()) {
    json r = launcher_.ask({{"op", "request"}, {"uri", std::string(kOrigin) + std::string(asset.path)}});
    EXPECT_EQ(r["status"], 200) << asset.path;
    EXPECT_EQ(r["size"], asset.bytes.size()) << asset.path;
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : asset.bytes) h = (h ^ c) * 1099511628211ull;
    EXPECT_EQ(r["fnv1a64"], std::to_string(h)) << asset.path;
    EXPECT_NE(r["headers"].get<std::string>().find("Content-Type: " + std::string(asset.mime)), std::string::npos);
  }
  struct Case {
    std::string uri, method;
    int status;
  };
  const Case refused[] = {
      {std::string(kOrigin) + "missing.js", "GET", 404},
      {std::string(kOrigin) + "%2e%2e/%2e%2e/windows/win.ini", "GET", 404},
      {std::string(kOrigin) + "index.html", "POST", 404},
  };
  for (const auto& c : refused) {
    json r = launcher_.ask({{"op", "request"}, {"uri", c.uri}, {"method", c.method}});
    EXPECT_EQ(r["status"], c.status) << c.uri;
    EXPECT_EQ(r["size"], 0) << c.uri;
  }
}

TEST_F(WindowShell, NavigationLeavesOnlyForTheBrowser) {
  json inside = launcher_.ask({{"op", "navigate"}, {"uri", std::string(kOrigin) + "index.html"}});
  EXPECT_EQ(inside["cancelled"], false);
  for (const char* uri : {"https://example.test/news", "http://example.test/", "file:///C:/windows/win.ini",
                          "https://app.orvanel.invalid.example.test/", "https://APP.orvanel.invalid/index.html"}) {
    EXPECT_EQ(launcher_.ask({{"op", "navigate"}, {"uri", uri}, {"user", false}})["cancelled"], true) << uri;
  }
  // A link the player followed goes to the default browser (winebrowser's
  // stand-in records what it was given).
  EXPECT_EQ(launcher_.ask({{"op", "navigate"}, {"uri", "https://example.test/news"}, {"user", true}})["cancelled"],
            true);
  auto opened = waitForFile(launcher_.tmp() / "browser.txt", std::chrono::seconds(60));
  ASSERT_TRUE(opened.has_value());
  EXPECT_NE(opened->find("https://example.test/news"), std::string::npos) << *opened;
  EXPECT_EQ(launcher_.ask({{"op", "newWindow"}, {"uri", "https://example.test/other"}})["handled"], true);
}

TEST_F(WindowShell, BridgeCallsReachTheHostAndAnswerThePage) {
  // A fresh profile: music on by default, nothing stored yet.
  json music = launcher_.call(1, "prefs:music");
  ASSERT_TRUE(music.contains("response")) << music.dump();
  EXPECT_EQ(music["response"]["ok"], true);
  EXPECT_EQ(music["response"]["data"], json({{"enabled", true}, {"stored", false}}));
  EXPECT_EQ(launcher_.call(2, "prefs:setMusic", json::array({false}))["response"]["ok"], true);
  EXPECT_EQ(launcher_.call(3, "prefs:music")["response"]["data"], json({{"enabled", false}, {"stored", true}}));
  EXPECT_EQ(launcher_.call(4, "no:such")["response"]["ok"], false);

  // A message from anywhere but the app's own origin is not a call.
  launcher_.ask({{"op", "message"},
                 {"source", "https://example.test/"},
                 {"json", R"({"id":50,"name":"prefs:music","args":[]})"}});
  EXPECT_EQ(launcher_.call(51, "prefs:music")["response"]["ok"], true);
  for (const std::string& p : launcher_.posted()) {
    EXPECT_FALSE(p.starts_with("{\"id\":50,")) << p;
  }
}

// The path of a URL, from the slash after its host.
std::string pathOf(std::string_view url) {
  const auto host = url.find("://");
  const auto slash = url.find('/', host == std::string_view::npos ? 0 : host + 3);
  return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

std::string hostOf(std::string_view url) {
  const auto host = url.find("://") + 3;
  return std::string(url.substr(host, url.find('/', host) - host));
}

// The cache service behind the bridge, as a player's launcher runs it: the
// configuration comes from the community's host, names the manifest on the
// cache host, and cache:info answers with what that server gives, both
// fetched over HTTPS by name from shell_test.sh's server (OVK_TEST_SITE).
TEST_F(WindowShell, CacheInfoComesFromTheCommunitysServer) {
  const std::string unixSite = platform::getEnv("OVK_TEST_SITE");
  if (unixSite.empty()) GTEST_SKIP() << "no local HTTPS server (shell_test.sh with node)";
  const std::string site = "Z:" + unixSite;  // Wine's drive for the Unix root
  auto siteText = platform::readFile(site + "/site.json");
  ASSERT_TRUE(siteText.ok());
  const json docs = json::parse(*siteText)["docs"];
  const std::string configURL(settings_build::kConfigURL);
  ASSERT_TRUE(docs.contains(pathOf(configURL))) << "the server does not serve " << configURL;
  const std::string manifestURL = docs[pathOf(configURL)]["cachePackage"]["manifestUrl"];
  const json& manifest = docs.at(pathOf(manifestURL));

  // FiveM is installed: the package's target is its server cache.
  const std::string app = platform::joinPath(launcher_.localAppData(), "FiveM", "FiveM.app");
  writeFile(platform::joinPath(app, "CitizenFX.ini"), "[Game]\r\nIVPath=C:\\GTAV\r\n");

  json info = launcher_.call(5, "cache:info");
  ASSERT_EQ(info["response"]["ok"], true) << info.dump();
  const json& data = info["response"]["data"];
  EXPECT_EQ(data["version"], manifest["version"]);
  EXPECT_EQ(data["size"], manifest["size"]);
  EXPECT_EQ(data["updated"], manifest["updated"]);
  // Nothing of it downloaded or installed yet, into the default folder.
  EXPECT_EQ(data["have"], 0);
  EXPECT_EQ(data["status"], "idle");
  EXPECT_EQ(data["installedVersion"], "");
  EXPECT_EQ(data["dir"], platform::joinPath(launcher_.tmp().path(), "Downloads", "OVKCache"));
  EXPECT_EQ(data["target"], platform::joinPath(app, "data", "server-cache-priv"));
  EXPECT_EQ(data.size(), 8u) << data.dump();

  // Each asked of the server by its own name.
  auto served = platform::readFile(site + "/served.txt");
  ASSERT_TRUE(served.ok());
  for (const std::string& url : {configURL, manifestURL}) {
    EXPECT_NE(served->find("GET " + hostOf(url) + " " + pathOf(url) + " "), std::string::npos) << *served;
  }
}

// The first edit box of a dialog (the file name box of the file dialog).
HWND firstEdit(HWND dialog) {
  HWND found = nullptr;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t cls[32] = {};
        ::GetClassNameW(child, cls, 32);
        if (std::wstring(cls) != L"Edit") return TRUE;
        *reinterpret_cast<HWND*>(out) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST_F(WindowShell, FolderDialogAnswersReachThePage) {
  const std::wstring title = L"Pilih folder simpan paket cache";
  const auto openDialog = [&](int id) {
    json message = {{"id", id}, {"name", "cache:pickFolder"}, {"args", json::array()}};
    launcher_.ask({{"op", "message"}, {"source", std::string(kOrigin) + "index.html"}, {"json", message.dump()}});
    // Shown once its initialisation is over: what the test types then stays.
    HWND dialog = nullptr;
    waitLong(
        [&] { return (dialog = ::FindWindowW(L"#32770", title.c_str())) != nullptr && ::IsWindowVisible(dialog); });
    return dialog;
  };
  // Cancelled: the page hears the folder as it was.
  HWND dialog = openDialog(60);
  ASSERT_NE(dialog, nullptr);
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  json cancelled = launcher_.answerTo(60);
  ASSERT_EQ(cancelled["response"]["ok"], true) << cancelled.dump();
  const std::string before = cancelled["response"]["data"];

  // A folder chosen: the page hears it, and it is kept.
  const std::string chosen = launcher_.tmp() / "paket";
  ASSERT_TRUE(platform::makeDirs(chosen).ok());
  dialog = openDialog(61);
  ASSERT_NE(dialog, nullptr);
  HWND name = firstEdit(dialog);
  ASSERT_NE(name, nullptr);
  ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(toWide(chosen).c_str()));
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  json picked = launcher_.answerTo(61);
  ASSERT_EQ(picked["response"]["ok"], true) << picked.dump();
  EXPECT_EQ(picked["response"]["data"], chosen);
  EXPECT_NE(before, chosen);
}

TEST_F(WindowShell, SecondStartHandsOverToTheRunningWindow) {
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);
  ::ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(waitLong([&] { return ::IsIconic(w) != FALSE; }));
  ProgramProcess second = launcher_.start("second");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(waitLong([&] { return !::IsIconic(w) && ::IsWindowVisible(w); }));
  EXPECT_TRUE(process_->running());
  EXPECT_EQ(::FindWindowExW(nullptr, w, kWindowClass, nullptr), nullptr) << "a second window";
}

TEST_F(WindowShell, QuitClosesTheWindowAndGivesTheNameUpLast) {
  launcher_.ask({{"op", "message"},
                 {"source", std::string(kOrigin) + "index.html"},
                 {"json", R"({"id":9,"name":"win:close","args":[]})"}});
  EXPECT_EQ(process_->wait(), 0);
  EXPECT_EQ(::FindWindowW(kWindowClass, nullptr), nullptr);
  EXPECT_TRUE(instanceNameFree());
}

// The launcher itself at the end of the session: its window has gone, the
// host's shutdown hook has run and the name is free once WM_ENDSESSION has
// returned, with the player's setting on disk.
TEST_F(WindowShell, SessionEndEndsTheLauncherBeforeTheMessageReturns) {
  ASSERT_EQ(launcher_.call(1, "prefs:setMusic", json::array({false}))["response"]["ok"], true);
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(::SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ::SendMessageW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  ASSERT_FALSE(::IsWindow(w)) << "the launcher went on after the session ended";
  EXPECT_TRUE(instanceNameFree());
  auto settings = platform::readFile(platform::joinPath(launcher_.tmp() / "roaming", "ovk-launcher", "settings.json"));
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(json::parse(*settings, nullptr, false).value("musicEnabled", true), false) << *settings;
  EXPECT_EQ(process_->wait(), 0);
}

// The host's events reach the page as posted messages. A probe with the
// launcher's shell (ovk-bootstrap-probe.exe) whose host sends one on request,
// as the cache service does while it downloads.
TEST(WindowEvents, AnEventReachesThePage) {
  ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
  Launcher probe("ovk_test_webview2.dll", "ovk-bootstrap-probe.exe");
  ProgramProcess p = probe.start("first", {"events"});
  waitForPage(probe);
  json answer = probe.call(1, "probe:emit", json::array({json{{"status", "downloading"}, {"have", 5}}}));
  EXPECT_EQ(answer["response"]["ok"], true) << answer.dump();
  ASSERT_TRUE(probe.ask({{"op", "waitPosted"}, {"contains", "\"event\":\"cache:progress\""}})["seen"]);
  bool found = false;
  for (const std::string& posted : probe.posted()) {
    json m = json::parse(posted);
    if (m.value("event", "") != "cache:progress") continue;
    found = true;
    EXPECT_EQ(m["payload"], json({{"status", "downloading"}, {"have", 5}}));
  }
  EXPECT_TRUE(found);
  p.kill();
}

// A launcher whose window has gone while a call still drains keeps its
// name; a start in that time waits for it to end and then opens its own
// window, rather than vanishing.
TEST(WindowEvents, StartWhileTheLauncherLeavesWaitsAndRunsInItsPlace) {
  ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
  const std::wstring holdName = L"Local\\ovk-test-hold-" + std::to_wstring(::GetCurrentProcessId());
  platform::win::UniqueHandle hold(::CreateEventW(nullptr, TRUE, FALSE, holdName.c_str()));
  ASSERT_TRUE(hold);
  Launcher leaving("ovk_test_webview2.dll", "ovk-bootstrap-probe.exe");
  ProgramProcess first = leaving.start("first", {"events"});
  waitForPage(leaving);
  leaving.ask(
      {{"op", "message"},
       {"source", std::string(kOrigin) + "index.html"},
       {"json",
        json({{"id", 1}, {"name", "probe:hold"}, {"args", {json(platform::win::toUtf8(holdName)).dump()}}}).dump()}});
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);
  ::PostMessageW(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(waitLong([] { return ::FindWindowW(kWindowClass, nullptr) == nullptr; }));
  ASSERT_TRUE(first.running()) << "the held call should keep the first launcher";
  EXPECT_FALSE(instanceNameFree());

  Launcher next("ovk_test_webview2.dll", "ovk-bootstrap-probe.exe");
  ProgramProcess second = next.start("second", {"events"});
  std::optional<std::string> said;
  ASSERT_TRUE(waitLong([&] {
    said = waitForFile(next.tmp() / "second-stdout.txt", std::chrono::seconds(0));
    return (said && said->find("waiting") != std::string::npos) || !second.running();
  }));
  ASSERT_TRUE(second.running()) << "the second start ended while the first was leaving";
  EXPECT_TRUE(first.running());

  ::SetEvent(hold.get());
  EXPECT_EQ(first.wait(), 0);
  waitForPage(next);
  EXPECT_NE(launcherWindow(), nullptr);
  EXPECT_TRUE(second.running());
  EXPECT_FALSE(instanceNameFree());
  second.kill();
}

// The end of the session: Windows asks first (WM_QUERYENDSESSION), then says
// whether the session really ends (WM_ENDSESSION). Once WM_ENDSESSION with
// TRUE has returned the process may be ended at any moment: by then the
// window has gone, the host's shutdown hook has run and the single-instance
// name is free. A cancelled end changes nothing.
TEST(WindowEvents, SessionEndClosesEverythingBeforeTheMessageReturns) {
  ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
  Launcher l("ovk_test_webview2.dll", "ovk-bootstrap-probe.exe");
  ProgramProcess p = l.start("first", {"events"});
  waitForPage(l);
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);

  EXPECT_EQ(::SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ::SendMessageW(w, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(::IsWindow(w));
  EXPECT_TRUE(p.running());
  EXPECT_FALSE(l.shutDown());
  EXPECT_FALSE(instanceNameFree());
  EXPECT_EQ(l.call(1, "probe:emit", json::array({json{{"status", "idle"}}}))["response"]["ok"], true);

  EXPECT_EQ(::SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ::SendMessageW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  ASSERT_FALSE(::IsWindow(w)) << "the launcher went on after the session ended";
  EXPECT_TRUE(l.shutDown());
  EXPECT_TRUE(instanceNameFree());
  EXPECT_EQ(p.wait(), 0);
}

// A call the host cannot end holds the end of the session up only for a
// while (as long as the launcher's bound): the window has gone, the name
// stays held while the call runs, and once it answers the launcher finishes
// as after a quit.
TEST(WindowEvents, ACallStuckAtSessionEndHoldsItUpOnlyForAWhile) {
  ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
  const std::wstring holdName = L"Local\\ovk-test-stuck-" + std::to_wstring(::GetCurrentProcessId());
  platform::win::UniqueHandle hold(::CreateEventW(nullptr, TRUE, FALSE, holdName.c_str()));
  ASSERT_TRUE(hold);
  Launcher l("ovk_test_webview2.dll", "ovk-bootstrap-probe.exe");
  ProgramProcess p = l.start("first", {"events"});
  waitForPage(l);
  l.ask({{"op", "message"},
         {"source", std::string(kOrigin) + "index.html"},
         {"json",
          json({{"id", 1}, {"name", "probe:hold"}, {"args", {json(platform::win::toUtf8(holdName)).dump()}}}).dump()}});
  HWND w = launcherWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(::SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  ::SendMessageW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  ASSERT_FALSE(::IsWindow(w)) << "the launcher went on after the session ended";
  EXPECT_FALSE(l.shutDown());
  EXPECT_FALSE(instanceNameFree());
  ASSERT_TRUE(p.running());

  ::SetEvent(hold.get());
  EXPECT_EQ(p.wait(), 0);
  EXPECT_TRUE(l.shutDown());
  EXPECT_TRUE(instanceNameFree());
}

TEST(RealLoader, MissingRuntimeDeclinedEndsWithOneLine) {
  ASSERT_TRUE(instanceNameFree()) << "another launcher runs";
  Launcher launcher("WebView2Loader.dll");
  ProgramProcess p = launcher.start();
  // The question, owned by no window: the player answers No.
  HWND box = nullptr;
  ASSERT_TRUE(waitLong([&] { return (box = ::FindWindowW(L"#32770", L"Orvanel Launcher")) != nullptr; }));
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  EXPECT_EQ(p.wait(), 1);
  EXPECT_EQ(withoutCR(launcher.stderrText()), std::string(kDeclined) + "\n");
  EXPECT_EQ(::FindWindowW(kWindowClass, nullptr), nullptr);
  EXPECT_TRUE(instanceNameFree());
}

}  // namespace
}  // namespace ovk::test
