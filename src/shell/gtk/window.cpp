#include "shell/gtk/window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"
#include "shell/gtk/ambience_tier.h"
#include "shell/gtk/call_bridge.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/input_filter.h"
#include "shell/gtk/memory_watch.h"
#include "shell/gtk/runtime_script.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/ui_thread.h"

namespace ovk::gtkshell {

namespace {

struct GObjectDeleter {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectDeleter>;

struct Session {
  const WindowOptions& options;
  shell::HostLink& host;
  UiThread ui;
  GtkShell shell{ui};
  CallBridge bridge{ui, host, shell};
  GRef<GtkApplication> app;
  GRef<WebKitWebContext> context;
  GtkWindow* window = nullptr;
  Ambience ambience = Ambience::Full;
  int renderCrashReloads = 0;
  // Set once the window is gone or the application shuts down. A second start
  // can still arrive then (the clipboard hand-over at shutdown runs a loop of
  // its own); it must not build a new window on a launcher that is ending.
  bool quitting = false;
  bool hostFinished = false;
  std::thread starter;

  Session(const WindowOptions& o, shell::HostLink& h) : options(o), host(h) {}
};

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no menu of our own, none of WebKit's
}

gboolean onRefuse(WebKitWebView*, gpointer) { return TRUE; }

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Links leave the app only through the host's "link:open".
  // The call address answers scripts; the page never becomes it.
  // One page: no way back or forward (side mouse buttons, Alt+arrows).
  if (!uri || !isAppURI(uri) || isCallURI(uri) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void onZoomChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

void onWebProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  // A crashed renderer would leave the player with an empty window. A page
  // that keeps crashing is not reloaded for ever.
  auto* reloads = static_cast<int*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || *reloads >= 3) return;
  ++*reloads;
  webkit_web_view_load_uri(view, kStartURI);
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Notifications, location, camera and the like: the page needs none.
  webkit_permission_request_deny(request);
  return TRUE;
}

constexpr double kMemoryPollSeconds = 300;

WebKitWebContext* newContext(const WindowOptions& o, CallBridge& bridge) {
  // A relative profile folder (no known data folder at all) is taken from
  // the working directory at start, once, not wherever WebKit resolves it.
  char* absolute = g_canonicalize_filename(o.dataDir.c_str(), nullptr);
  std::string dataDir = absolute;
  g_free(absolute);
  std::string cacheDir = platform::joinPath(dataDir, "cache");
  GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr));
  // WebKit walks its own /proc/self/smaps every poll to watch its memory use;
  // in a window left open beside the game that walk is a large share of what
  // an idle page costs. One fixed page does not grow quickly, so a slower
  // watch is enough; the limits themselves stay WebKit's.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(memory);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  // One fixed page: no back/forward cache, no large memory cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerAppScheme(context, o.assets, [&bridge](WebKitURISchemeRequest* r) { bridge.serve(r); });
  return context;
}

WebKitWebView* newView(Session& s) {
  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string runtime = runtimeScript(s.ambience);
  WebKitUserScript* script = webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  s.bridge.install(content.get());

  GRef<WebKitSettings> settings(WEBKIT_SETTINGS(webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-caret-browsing", FALSE, "enable-back-forward-navigation-gestures",
      FALSE, "javascript-can-open-windows-automatically", FALSE, "enable-html5-local-storage", TRUE,
      "enable-page-cache", FALSE, "enable-write-console-messages-to-stdout", FALSE, "enable-fullscreen", FALSE,
      nullptr)));
  // Drawn on the CPU, WebKit's compositor costs several times what painting
  // into the window directly does, frame for frame.
  if (s.ambience == Ambience::Light) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context.get(), "user-content-manager",
                                   content.get(), "settings", settings.get(), nullptr));
  const Rgba& c = s.options.background;
  GdkRGBA bg{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(view, &bg);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(onZoomChanged), nullptr);
  g_signal_connect(view, "print",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(onRefuse), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessGone), &s.renderCrashReloads);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  return view;
}

void applyBackground(GtkWidget* window, const Rgba& c) {
  char css[96];
  g_snprintf(css, sizeof css, "window.ovk-stage { background-color: rgba(%u,%u,%u,%.3f); }", c.r, c.g, c.b,
             c.a / 255.0);
  GRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  gtk_style_context_add_class(style, "ovk-stage");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* s = static_cast<Session*>(data);
  s->shell.detach();
  s->bridge.attach(nullptr);
  s->window = nullptr;
  s->quitting = true;
  announceLeaving(G_APPLICATION(s->app.get()));
}

void createWindow(Session& s) {
  const WindowOptions& o = s.options;
  GtkWidget* window = gtk_application_window_new(s.app.get());
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(window), o.appId.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  applyBackground(window, o.background);
  s.ambience = detectAmbience(gtk_widget_get_screen(window));

  WebKitWebView* view = newView(s);
  gtk_widget_set_size_request(GTK_WIDGET(view), o.width, o.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Files dropped on the window are neither opened nor handed to the page.
  gtk_drag_dest_unset(GTK_WIDGET(view));

  s.window = GTK_WINDOW(window);
  s.shell.attach(G_APPLICATION(s.app.get()), s.window, view);
  s.bridge.attach(view);
  g_signal_connect(window, "destroy", G_CALLBACK(onWindowDestroyed), &s);
  webkit_web_view_load_uri(view, kStartURI);
  gtk_widget_show_all(window);

  // The host starts while the page loads; its first calls wait for it.
  s.starter = std::thread([&s] { s.host.startup(&s.shell); });
}

void onActivate(GApplication*, gpointer data) {
  auto* s = static_cast<Session*>(data);
  if (s->quitting) return;
  if (s->window) {
    // A second start of the launcher: bring the running window back.
    s->shell.present();
    return;
  }
  createWindow(*s);
}

// In this order: window operations answer at once; the host has started;
// its shutdown hook stops its work (an installation included) and waits for
// the page calls still running. Runs from the application's "shutdown", while
// it still holds the single-instance name: GApplication gives the name up
// when its run ends. Until then a new start is handed to this launcher and
// not answered, so no second launcher runs beside work of this one that is
// still finishing; that start waits for the name (see single_instance.h).
// The loop goes on turning meanwhile: a second start asks this launcher over
// the bus before it hands over, and must get its answer.
void finishHost(Session& s) {
  if (s.hostFinished) return;
  s.hostFinished = true;
  s.ui.close();
  std::atomic<bool> done{false};
  std::thread finisher([&s, &done] {
    if (s.starter.joinable()) s.starter.join();
    if (s.host.shutdown) s.host.shutdown();
    s.bridge.waitIdle();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  finisher.join();
}

void onAppShutdown(GApplication*, gpointer data) {
  auto* s = static_cast<Session*>(data);
  s->quitting = true;
  announceLeaving(G_APPLICATION(s->app.get()));
  finishHost(*s);
  // Hands copied text to a clipboard manager, if the desktop runs one.
  gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

std::string displayFailure() {
  for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    std::string name = platform::getEnv(var);
    if (!name.empty()) return "Tidak dapat membuka tampilan grafis \"" + name + "\"";
  }
  return "Tidak dapat membuka tampilan grafis: DISPLAY dan WAYLAND_DISPLAY tidak diatur";
}

gboolean onQuitSignal(gpointer data) {
  // Logout or a polite kill: end the way the close button does, so the
  // shutdown hook still stops a running download.
  static_cast<Session*>(data)->shell.quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

Status runWindow(const WindowOptions& options, shell::HostLink& host) {
  skipSystemMemoryWatch();
  // The launcher takes no command-line options, GTK's included.
  if (!gtk_init_check(nullptr, nullptr)) return Error(displayFailure());
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  Session s(options, host);
  s.app.reset(registeredApp(options.appId));
  while (g_application_get_is_remote(G_APPLICATION(s.app.get()))) {
    GApplication* remote = G_APPLICATION(s.app.get());
    if (primaryIsLeaving(remote)) {
      // Its window is gone and it ignores starts: this one runs once it has
      // ended, rather than vanishing.
      if (options.waiting) options.waiting();
      if (waitForNameReleased(remote, kLeavingWait)) {
        s.app.reset(registeredApp(options.appId));
        continue;
      }
    }
    // Another launcher runs on this desktop: it presents its window.
    g_application_activate(remote);
    if (GDBusConnection* bus = g_application_get_dbus_connection(remote)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return okStatus();
  }
  addLeavingState(G_APPLICATION(s.app.get()));

  s.context.reset(newContext(options, s.bridge));
  installInputFilter(s.shell);
  g_signal_connect(s.app.get(), "activate", G_CALLBACK(onActivate), &s);
  g_signal_connect(s.app.get(), "shutdown", G_CALLBACK(onAppShutdown), &s);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, onQuitSignal, &s);
  g_application_run(G_APPLICATION(s.app.get()), 0, nullptr);

  // The run has ended, normally through "shutdown" (finishHost has run);
  // only then does the shell go away with this frame.
  finishHost(s);
  s.app.reset();
  return okStatus();
}

}  // namespace ovk::gtkshell
