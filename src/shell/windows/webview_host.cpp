/*
 * Brings a WebView2 up in a given window as a chain of asynchronous steps: start asks for the
 * environment, its completion asks for the controller, and that completion configures the view and
 * registers the runtime script, whose own completion loads the page. A step that fails ends the
 * chain and is reported through the failed event, as a completion callback has no caller to return
 * an error to. The handlers hold a plain pointer to the host, so it must outlive them. A null
 * window_ tells a late completion that close ran in the meantime.
 */
#include "shell/windows/webview_host.h"

#include <cstdio>

#include "shell/windows/app_origin.h"

namespace ovk::winshell {

namespace {
// The count is not reset after a reload that works, so this limit covers the host's whole life:
// failures one to three navigate again, the fourth leaves the view as it is.
constexpr int kMaxCrashReloads = 3;
}

// The code is printed as eight hex digits: E_FAIL gives 0x80004005, ten characters and a
// terminator, which fit the 16 bytes.
Error webViewError(std::string_view step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return Error("WebView2 " + std::string(step) + ": " + platform::win::systemMessage(static_cast<unsigned long>(hr)) +
               " (" + code + ")");
}

// resources_ is built from options_.assets because the parameter has been moved from by then. This
// relies on options_ being declared before resources_: members are initialised in declaration
// order.
WebViewHost::WebViewHost(const Loader& loader, WebViewOptions options, WebViewEvents events)
    : loader_(loader), options_(std::move(options)), events_(std::move(events)), resources_(options_.assets) {}

void WebViewHost::fail(std::string_view step, HRESULT hr) {
  if (events_.failed) events_.failed(webViewError(step, hr));
}

// window_ is set before the request, since the completions read a null window_ as closed. Only a
// request refused at once is reported here; an accepted one reports through environmentCreated.
void WebViewHost::start(HWND window) {
  window_ = window;
  auto options = environmentOptions();
  auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        return environmentCreated(result, environment);
      });
  HRESULT hr = loader_.createEnvironment(options_.userDataFolder.c_str(), options.get(), done.get());
  if (FAILED(hr)) fail("CreateCoreWebView2EnvironmentWithOptions", hr);
}

HRESULT WebViewHost::environmentCreated(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    // A success code that comes with a null pointer would be reported as no error at all, so
    // E_FAIL takes its place.
    fail("environment", FAILED(result) ? result : E_FAIL);
    return S_OK;
  }
  if (!window_) return S_OK;  // closed meanwhile
  // The pointer is only lent for the length of the callback; AddRef makes the reference that the
  // ComRef then owns.
  environment->AddRef();
  environment_ = ComRef<ICoreWebView2Environment>::adopt(environment);
  auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this](HRESULT r, ICoreWebView2Controller* controller) { return controllerCreated(r, controller); });
  HRESULT hr = environment_->CreateCoreWebView2Controller(window_, done.get());
  if (FAILED(hr)) fail("CreateCoreWebView2Controller", hr);
  return S_OK;
}

HRESULT WebViewHost::controllerCreated(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    fail("controller", FAILED(result) ? result : E_FAIL);
    return S_OK;
  }
  controller->AddRef();
  controller_ = ComRef<ICoreWebView2Controller>::adopt(controller);
  // close ran before this controller arrived and so could not shut it down; it has to be closed
  // here.
  if (!window_) {  // closed meanwhile
    controller_->Close();
    controller_.reset();
    return S_OK;
  }
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    fail("get_CoreWebView2", E_FAIL);
    return S_OK;
  }
  if (auto configured = configure(); !configured) {
    if (events_.failed) events_.failed(configured.error());
    return S_OK;
  }
  return S_OK;
}

// Best effort: a setting the runtime lacks or refuses does not stop the start. It runs before the
// first navigation because WebView2 applies most settings only from the next one.
void WebViewHost::applySettings() {
  ComRef<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  settings->put_IsScriptEnabled(TRUE);
  // The page and the host talk through web messages; with this off, posting fails in both
  // directions.
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreDefaultScriptDialogsEnabled(TRUE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsBuiltInErrorPageEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // Each newer settings interface where the runtime has it.
  if (auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);  // reload, find, print and the like
  }
  if (auto s4 = settings.as<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    s4->put_IsGeneralAutofillEnabled(FALSE);
    s4->put_IsPasswordAutosaveEnabled(FALSE);
  }
  if (auto s5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) s5->put_IsPinchZoomEnabled(FALSE);
  if (auto s6 = settings.as<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    s6->put_IsSwipeNavigationEnabled(FALSE);
  }
  // SmartScreen stays on.
  if (auto s8 = settings.as<ICoreWebView2Settings8>(IID_ICoreWebView2Settings8)) {
    s8->put_IsReputationCheckingRequired(TRUE);
  }
  if (auto s9 = settings.as<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
    // The one result that is kept: configure chooses the script's drag mode by it. On a runtime
    // without this interface it stays false.
    nativeDrag_ = SUCCEEDED(s9->put_IsNonClientRegionSupportEnabled(TRUE));
  }
}

// The order matters: settings first, as they decide nativeDrag_, then the handlers, then the
// script, and navigation last. An error returned here is passed to the failed event by
// controllerCreated.
Status WebViewHost::configure() {
  applySettings();
  if (auto c2 = controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    c2->put_DefaultBackgroundColor(options_.background);
  }
  // Files dropped on the window are neither opened nor handed to the page.
  if (auto c4 = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4))
    c4->put_AllowExternalDrop(FALSE);
  // The page's dark theme for what the runtime draws itself (scroll bars, form controls).
  if (auto v13 = view_.as<ICoreWebView2_13>(IID_ICoreWebView2_13)) {
    ComRef<ICoreWebView2Profile> profile;
    if (SUCCEEDED(v13->get_Profile(profile.put())) && profile) {
      profile->put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK);
    }
  }
  // resize does nothing until the controller exists, so the size is read afresh here to catch up
  // with any change missed since start.
  RECT client;
  ::GetClientRect(window_, &client);
  controller_->put_Bounds(client);

  // Must be in place before the first Navigate, whose page is answered by this handler and not by
  // a network.
  HRESULT hr = resources_.install(view_.get(), environment_.get());
  if (FAILED(hr)) return webViewError("WebResourceRequested", hr);

  // The registrations below all overwrite this one token, which is fine because no handler is ever
  // removed singly.
  EventRegistrationToken token{};
  hr = view_->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return navigationStarting(args); })
          .get(),
      &token);
  if (FAILED(hr)) return webViewError("NavigationStarting", hr);
  // No second window: a link meant for one goes where other foreign links go.
  view_->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled with no replacement view set means that the runtime opens nothing itself.
            args->put_Handled(TRUE);
            CoString uri;
            args->get_Uri(uri.put());
            if (events_.refusedNavigation) events_.refusedNavigation(std::wstring(uri.view()));
            return S_OK;
          })
          .get(),
      &token);
  // Permissions (notifications, location, camera): the page needs none.
  view_->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .get(),
      &token);
  // A crashed renderer would leave an empty window; a page that keeps
  // crashing is not reloaded for ever.
  view_->add_ProcessFailed(handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
                               [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
                                 if (view_ && crashReloads_ < kMaxCrashReloads) {
                                   ++crashReloads_;
                                   view_->Navigate(std::wstring(kStartURI).c_str());
                                 }
                                 return S_OK;
                               })
                               .get(),
                           &token);

  std::string script = options_.runtimeScript;
  const std::string slot = "@DRAG@";
  // With nativeDrag_ true, the first "@DRAG@" becomes "region", otherwise "message". A script
  // without the mark goes in unchanged.
  if (auto at = script.find(slot); at != std::string::npos) {
    script.replace(at, slot.size(), nativeDrag_ ? "region" : "message");
  }
  // Called before the page is requested, so whatever the receiver attaches to the view is there
  // before the page can send anything.
  if (events_.ready) events_.ready(view_.get());
  // The page is loaded once its runtime is in place for every document.
  hr = view_->AddScriptToExecuteOnDocumentCreated(
      platform::win::toWide(script).c_str(),
      handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
              IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([this](HRESULT r, LPCWSTR) {
        if (FAILED(r)) {
          fail("AddScriptToExecuteOnDocumentCreated", r);
        } else if (view_) {
          // close may have dropped the view while the script was being registered, hence the check
          // on view_ above.
          view_->Navigate(std::wstring(kStartURI).c_str());
        }
        return S_OK;
      }).get());
  if (FAILED(hr)) return webViewError("AddScriptToExecuteOnDocumentCreated", hr);
  return okStatus();
}

// The app's own addresses pass untouched and everything else is cancelled. Only a navigation the
// user set off is also handed on; one started by script ends here without a word.
HRESULT WebViewHost::navigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoString uri;
  args->get_Uri(uri.put());
  if (isAppURI(uri.view())) return S_OK;
  args->put_Cancel(TRUE);
  BOOL byPlayer = FALSE;
  args->get_IsUserInitiated(&byPlayer);
  if (byPlayer && events_.refusedNavigation) events_.refusedNavigation(std::wstring(uri.view()));
  return S_OK;
}

void WebViewHost::resize(RECT client) {
  if (controller_) controller_->put_Bounds(client);
}

// window_ is cleared first so that completions still to come stop early. The controller is closed
// before the references go. A second call finds everything null and does nothing.
void WebViewHost::close() {
  window_ = nullptr;
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
}

}  // namespace ovk::winshell
