// The yardstick: a plain WebKitGTK window with default settings showing the
// same embedded page from memory, and nothing else (no runtime, no host).
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "page/assets.h"

namespace {
void serve(WebKitURISchemeRequest* request, gpointer) {
  const ovk::page::Asset* a = ovk::page::findAsset(webkit_uri_scheme_request_get_path(request));
  if (!a) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  // Drops the parameters: "text/html; charset=utf-8" becomes "text/html". Without a semicolon,
  // find gives npos and the whole string stays.
  std::string mime(a->mime.substr(0, a->mime.find(';')));
  // The stream borrows the bytes without copying them (no destroy function), so they must outlive
  // the load.
  GInputStream* in =
      g_memory_input_stream_new_from_data(a->bytes.data(), static_cast<gssize>(a->bytes.size()), nullptr);
  webkit_uri_scheme_request_finish(request, in, static_cast<gint64>(a->bytes.size()), mime.c_str());
  // The request holds its own reference to the stream; this drops ours.
  g_object_unref(in);
}
}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WebKitWebContext* context = webkit_web_context_get_default();
  // Registered before the load below, on the default context, which is the one webkit_web_view_new
  // uses.
  webkit_web_context_register_uri_scheme(context, "ovk", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ovk");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // bench_window.cpp finds this window by its exact title, so the two strings must change
  // together.
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ovk://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
