#include "shell/gtk/single_instance.h"

namespace ovk::gtkshell {

namespace {

constexpr const char* kLeavingAction = "leaving";

struct NameWatch {
  bool released = false;
  bool timedOut = false;
};

void onNameVanished(GDBusConnection*, const gchar*, gpointer data) { static_cast<NameWatch*>(data)->released = true; }

gboolean onWaitOver(gpointer data) {
  static_cast<NameWatch*>(data)->timedOut = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkApplication* registeredApp(const std::string& appId) {
  GtkApplication* app = gtk_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  if (g_application_register(G_APPLICATION(app), nullptr, nullptr)) return app;
  // Without a usable session bus there is no one to hand over to: run alone.
  g_object_unref(app);
  app = gtk_application_new(appId.c_str(), G_APPLICATION_NON_UNIQUE);
  g_application_register(G_APPLICATION(app), nullptr, nullptr);
  return app;
}

void addLeavingState(GApplication* app) {
  // A stateful action is what GApplication shows a remote instance without
  // a round trip of its own: its actions and their states come with the
  // registration.
  GSimpleAction* leaving = g_simple_action_new_stateful(kLeavingAction, nullptr, g_variant_new_boolean(FALSE));
  g_simple_action_set_enabled(leaving, FALSE);  // a state to read, nothing to activate
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(leaving));
  g_object_unref(leaving);
}

void announceLeaving(GApplication* app) {
  GAction* leaving = g_action_map_lookup_action(G_ACTION_MAP(app), kLeavingAction);
  if (leaving) g_simple_action_set_state(G_SIMPLE_ACTION(leaving), g_variant_new_boolean(TRUE));
}

bool primaryIsLeaving(GApplication* remote) {
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(remote), kLeavingAction);
  if (!state) return false;  // an older launcher, which never says
  const bool leaving = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(state);
  g_variant_unref(state);
  return leaving;
}

bool waitForNameReleased(GApplication* remote, std::chrono::milliseconds limit) {
  GDBusConnection* bus = g_application_get_dbus_connection(remote);
  const char* name = g_application_get_application_id(remote);
  if (!bus || !name) return false;
  NameWatch watch;
  // The watcher reports the name's owner first; only a vanishing after that
  // ends the wait (a name already gone is reported at once).
  const guint id = g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, onNameVanished,
                                                  &watch, nullptr);
  const guint timer = g_timeout_add(static_cast<guint>(limit.count()), onWaitOver, &watch);
  while (!watch.released && !watch.timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!watch.timedOut) g_source_remove(timer);
  g_bus_unwatch_name(id);
  return watch.released;
}

}  // namespace ovk::gtkshell
