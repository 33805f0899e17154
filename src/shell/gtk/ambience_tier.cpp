#include "shell/gtk/ambience_tier.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

#include "common/text.h"
#include "platform/env.h"

namespace ovk::gtkshell {

std::string_view ambienceName(Ambience a) { return a == Ambience::Light ? "light" : "full"; }

Ambience chooseAmbience(std::string_view forced, bool compositingOff, const std::optional<std::string>& glRenderer) {
  if (forced == "light") return Ambience::Light;
  if (forced == "full") return Ambience::Full;
  if (compositingOff || !glRenderer) return Ambience::Light;
  const std::string name = lowerASCII(*glRenderer);
  // Mesa's software renderers; the classic one calls itself "Software Rasterizer".
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
  for (auto s : kSoftware) {
    if (name.find(s) != std::string::npos) return Ambience::Light;
  }
  return Ambience::Full;
}

std::optional<std::string> glRendererOf(GdkScreen* screen) {
  // A window of its own, never shown and destroyed again: a GL context made
  // for the launcher's window would have GTK draw that window through GL.
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_screen(GTK_WINDOW(probe), screen);
  gtk_widget_realize(probe);
  std::optional<std::string> out;
  GError* err = nullptr;
  GdkGLContext* gl = gdk_window_create_gl_context(gtk_widget_get_window(probe), &err);
  if (gl && gdk_gl_context_realize(gl, &err)) {
    gdk_gl_context_make_current(gl);
    if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) out = renderer;
    gdk_gl_context_clear_current();
  }
  g_clear_error(&err);
  if (gl) g_object_unref(gl);
  gtk_widget_destroy(probe);
  return out;
}

Ambience detectAmbience(GdkScreen* screen) {
  std::string forced = platform::getEnv("OVK_AMBIENCE");
  // WebKit reads the variable the same way: set and not "0".
  std::string compositing = platform::getEnv("WEBKIT_DISABLE_COMPOSITING_MODE");
  bool compositingOff = !compositing.empty() && compositing != "0";
  // A GL context is made only when the answer depends on its renderer.
  if (forced == "light" || forced == "full" || compositingOff) {
    return chooseAmbience(forced, compositingOff, std::string());
  }
  return chooseAmbience(forced, false, glRendererOf(screen));
}

}  // namespace ovk::gtkshell
