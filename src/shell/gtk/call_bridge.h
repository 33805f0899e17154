// Carries page calls from the app origin's call address to the host: the
// host runs each on a worker of its own and the answer goes back to the page
// on the UI thread.
#pragma once
#include <webkit2/webkit2.h>

#include "shell/common/host_calls.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/ui_thread.h"

namespace ovk::gtkshell {

class CallBridge {
 public:
  CallBridge(UiThread& ui, shell::HostLink& host, GtkShell& shell) : ui_(ui), calls_(host), shell_(shell) {}
  CallBridge(const CallBridge&) = delete;
  CallBridge& operator=(const CallBridge&) = delete;

  // UI thread: opens the drag channel on the view's content manager.
  void install(WebKitUserContentManager* manager);
  // UI thread: the one view whose calls are taken.
  void attach(WebKitWebView* view) { view_ = view; }
  // UI thread: one request for the call address (see registerAppScheme).
  void serve(WebKitURISchemeRequest* request);
  // Waits until every call handed to the host has answered.
  void waitIdle() { calls_.waitIdle(); }

 private:
  static void onDrag(WebKitUserContentManager*, JSCValue*, gpointer self);

  UiThread& ui_;
  shell::HostCalls calls_;
  GtkShell& shell_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace ovk::gtkshell
