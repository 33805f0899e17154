#include "shell/windows/launcher.h"

#include <optional>
#include <thread>

#include "shell/windows/bridge.h"
#include "shell/windows/loader.h"
#include "shell/windows/single_instance.h"
#include "shell/windows/webview_host.h"
#include "shell/windows/win_shell.h"

namespace ovk::shell {
// runtime_transport.js beside this file joined with the shared host runtime
// (cmake/Embed.cmake, ovk_host_runtime).
std::string_view windowsHostRuntime();
}  // namespace ovk::shell

namespace ovk::winshell {

namespace {

// COM for this thread, single-threaded: WebView2 and the file dialogs want
// the UI thread's apartment.
class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

struct Session {
  HostLink& host;
  UiQueue ui;
  Bridge bridge{ui, host};
  WinShell shell{ui, bridge};
  std::optional<MainWindow> window;
  std::optional<WebViewHost> webview;
  std::optional<Error> failure;
  std::thread starter;
  bool hostFinished = false;

  explicit Session(HostLink& h) : host(h) {}

  // The window goes first (its view before it); the loop then ends.
  void close() {
    shell.detach();
    bridge.detach();
    if (webview) webview->close();
    if (window) window->destroy();
  }

  // After the loop: the host has started, its shutdown hook stops its work
  // and waits for the calls still running, whose answers are dropped.
  void finishHost() {
    if (hostFinished) return;
    hostFinished = true;
    ui.close();
    if (starter.joinable()) starter.join();
    if (host.shutdown) host.shutdown();
    bridge.waitIdle();
  }
};

}  // namespace

std::string runtimeScript() {
  std::string s(shell::windowsHostRuntime());
  const std::string slot = "@AMBIENCE@";
  // The runtime draws on the GPU where Windows gives it one; the full look.
  if (auto at = s.find(slot); at != std::string::npos) s.replace(at, slot.size(), "full");
  return s;
}

Status runLauncher(const LauncherOptions& options, HostLink& host) {
  SingleInstance instance(options.appId);
  if (!instance.first()) {
    // Another launcher runs in this session: it shows its window. One whose
    // window has gone is leaving: this start runs once it has ended, rather
    // than vanishing.
    switch (instance.awaitTurn(kLeavingWait, options.waiting)) {
      case SingleInstance::Turn::handedOver:
        return okStatus();
      case SingleInstance::Turn::stillTaken:
        return Error(std::string(kMsgStillRunning));
      case SingleInstance::Turn::first:
        break;
    }
  }
  ComApartment com;
  if (!com.ok()) return Error("CoInitializeEx gagal");

  auto loader = Loader::load();
  if (!loader) return loader.error();
  if (auto runtime = ensureRuntime(*loader, options.bootstrap); !runtime) return runtime;

  Session s(host);
  s.window.emplace(options.window, WindowEvents{
                                       [&s](RECT client) {
                                         if (s.webview) s.webview->resize(client);
                                       },
                                       [&s] { s.close(); },
                                       [&s] { s.ui.runPending(); },
                                       [&s] {
                                         if (s.window) s.window->present();
                                       },
                                   });
  if (auto created = s.window->create(); !created) return created;
  s.ui.attach(s.window->handle());
  s.shell.attach(s.window->handle(), [&s] { s.close(); });

  WebViewOptions wv;
  wv.userDataFolder = options.userDataFolder;
  wv.background = {255, GetRValue(options.window.background), GetGValue(options.window.background),
                   GetBValue(options.window.background)};
  wv.assets = options.assets;
  wv.runtimeScript = runtimeScript();
  WebViewEvents events;
  events.ready = [&s](ICoreWebView2* view) {
    s.bridge.install(view, [&s] {
      if (s.window) s.window->beginMove();
    });
    // The host starts while the page loads; the page's first calls wait for it.
    if (!s.starter.joinable() && s.host.startup) s.starter = std::thread([&s] { s.host.startup(&s.shell); });
  };
  events.failed = [&s](Error e) {
    if (!s.failure) s.failure = std::move(e);
    s.close();
  };
  events.refusedNavigation = [](const std::wstring& uri) {
    // Links leave for the browser only as https; anything else just stops.
    (void)openInBrowser(platform::win::toUtf8(uri));
  };
  s.webview.emplace(*loader, std::move(wv), std::move(events));
  s.window->show();
  s.webview->start(s.window->handle());
  s.window->runLoop();

  s.finishHost();
  s.webview.reset();
  s.window.reset();
  // The single-instance name goes last, once nothing of this launcher runs.
  instance.release();
  if (s.failure) return *s.failure;
  return okStatus();
}

}  // namespace ovk::winshell
