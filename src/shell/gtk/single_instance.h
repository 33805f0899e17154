// One launcher per desktop session, over GApplication's bus name. A launcher
// that is leaving keeps its name until its work has ended (so no second one
// runs beside it), and says that it is leaving: a start that finds it so
// waits for the name to be given up and then runs in its place, instead of
// handing over to a window that is gone.
#pragma once
#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace ovk::gtkshell {

// How long a start waits for a leaving launcher before it hands over anyway.
inline constexpr std::chrono::seconds kLeavingWait{60};

// The application registered under appId: the primary instance, a remote one
// when another launcher holds the name, or (no usable session bus) one that
// runs alone. The caller owns the reference.
GtkApplication* registeredApp(const std::string& appId);

// Publishes, on a primary instance, whether it is leaving (at first: not).
void addLeavingState(GApplication* app);
// From then on, tells later starts that this launcher is leaving.
void announceLeaving(GApplication* app);

// On a remote instance: whether the launcher holding the name said, when
// this one registered, that it is leaving.
bool primaryIsLeaving(GApplication* remote);

// On a remote instance: waits, turning the default main context, until the
// name is given up or the limit passes; true when it was given up.
bool waitForNameReleased(GApplication* remote, std::chrono::milliseconds limit);

}  // namespace ovk::gtkshell
