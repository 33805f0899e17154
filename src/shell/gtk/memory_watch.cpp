#include "shell/gtk/memory_watch.h"

#include <glib.h>

namespace ovk::gtkshell {

// WebKit's UI process reads the system's and its control group's memory
// figures every few seconds to tell its web processes when the whole machine
// runs short. For one fixed page that watch is most of what a minimised
// window costs. The web process still watches its own footprint (the poll
// set on the web context) and frees its caches at WebKit's limits; what is
// given up is freeing them early when other programs fill the memory.
void skipSystemMemoryWatch() { g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE); }

}  // namespace ovk::gtkshell
