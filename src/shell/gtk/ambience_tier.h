// Which tier of the page's look the window asks for, decided once at start.
#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace ovk::gtkshell {

// Full: the look drawn by a GPU-backed compositor. Light: the same picture by
// cheaper means, for a window drawn on the CPU (a software GL renderer, or
// WebKit's compositing turned off); the window then also leaves compositing
// off, which costs a CPU-drawn window far less per frame.
enum class Ambience { Full, Light };

// "full" or "light", as the page reads it from the host runtime.
std::string_view ambienceName(Ambience a);

// The rule: OVK_AMBIENCE "light" or "full" decides; otherwise light when
// WebKit's compositing is off, when no GL context can be made (glRenderer
// empty) or when its renderer is a software one (llvmpipe, softpipe, swrast).
Ambience chooseAmbience(std::string_view forced, bool compositingOff, const std::optional<std::string>& glRenderer);

// GL_RENDERER of a GL context made on a screen, or nothing when none can be
// made there.
std::optional<std::string> glRendererOf(GdkScreen* screen);

// The rule applied to this process's environment and the screen the window
// shows on.
Ambience detectAmbience(GdkScreen* screen);

}  // namespace ovk::gtkshell
