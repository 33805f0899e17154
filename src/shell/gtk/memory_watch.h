// Which of WebKit's memory watches the window keeps.
#pragma once

namespace ovk::gtkshell {

// Leaves out WebKit's watch on the whole system's memory. Must run before
// the first WebKit object is made, while the process has a single thread.
void skipSystemMemoryWatch();

}  // namespace ovk::gtkshell
