// Input the fixed application surface does not take: zoom gestures, swipe
// navigation and the mouse's back/forward buttons never reach the web view.
// Everything else passes unchanged (the page's key-capture dialog must see
// every key, F5 included).
#pragma once
#include <gtk/gtk.h>

#include "shell/gtk/gtk_shell.h"

namespace ovk::gtkshell {

// UI thread, once, after gtk_init: filters every event of the process and
// tells the shell about primary-button presses (where a window move starts).
void installInputFilter(GtkShell& shell);

}  // namespace ovk::gtkshell
