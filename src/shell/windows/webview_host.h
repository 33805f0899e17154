// The WebView2 in the window: its environment (profile in the user-data
// folder), its controller and view, the settings that make it a fixed
// application surface, the host runtime injected before any page script,
// the navigation rule, and the page served from memory.
#pragma once
#include <functional>
#include <string>

#include "common/result.h"
#include "shell/windows/com.h"
#include "shell/windows/loader.h"
#include "shell/windows/resource_server.h"

namespace ovk::winshell {

struct WebViewOptions {
  std::wstring userDataFolder;
  COREWEBVIEW2_COLOR background{255, 7, 13, 11};
  AssetLookup assets;
  // The host runtime for the page; "@DRAG@" in it becomes "region" where the
  // runtime has drag regions (app-region: drag), else "message".
  std::string runtimeScript;
};

struct WebViewEvents {
  // The view exists and the page is on its way (UI thread).
  std::function<void(ICoreWebView2* view)> ready;
  // Creating the environment or the view failed: the shell cannot start.
  std::function<void(Error)> failed;
  // A navigation the page may not make, cancelled: an https address goes to
  // the default browser.
  std::function<void(const std::wstring& uri)> refusedNavigation;
};

class WebViewHost {
 public:
  WebViewHost(const Loader& loader, WebViewOptions options, WebViewEvents events);
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // UI thread: starts creating it in the window; the events tell the outcome.
  void start(HWND window);
  // UI thread: follows the window's client area.
  void resize(RECT client);
  // UI thread: the view goes, before its window does.
  void close();
  // Whether the runtime takes the page's drag regions itself.
  bool nativeDrag() const { return nativeDrag_; }

 private:
  HRESULT environmentCreated(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT controllerCreated(HRESULT result, ICoreWebView2Controller* controller);
  Status configure();
  void applySettings();
  HRESULT navigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void fail(std::string_view step, HRESULT hr);

  const Loader& loader_;
  WebViewOptions options_;
  WebViewEvents events_;
  ResourceServer resources_;
  HWND window_ = nullptr;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  bool nativeDrag_ = false;
  int crashReloads_ = 0;
};

// The error text for a failed WebView2 step.
Error webViewError(std::string_view step, HRESULT hr);

}  // namespace ovk::winshell
