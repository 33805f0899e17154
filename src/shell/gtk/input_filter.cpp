#include "shell/gtk/input_filter.h"

#include <memory>
#include <set>

namespace ovk::gtkshell {

namespace {
struct Filter {
  GtkShell* shell;
  // Touch points beyond the first: a second finger is how a pinch begins.
  std::set<GdkEventSequence*> extraTouches;
  GdkEventSequence* firstTouch = nullptr;
};

// Returns true when the event must not reach any widget.
bool swallow(Filter& f, GdkEvent* event) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      // The side buttons reach the page (the key-capture dialog binds them),
      // but WebKit would take them for back and forward and never show them
      // to the page: they are handed to the page directly. Any other way
      // back or forward is refused by the navigation policy.
      if (event->button.button == 8 || event->button.button == 9) {
        f.shell->sideButton(event->button);
        return true;
      }
      if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) f.shell->notePress(event->button);
      return false;
    case GDK_TOUCHPAD_PINCH:
    case GDK_TOUCHPAD_SWIPE:
      return true;
    case GDK_SCROLL:
      return (event->scroll.state & GDK_CONTROL_MASK) != 0;
    case GDK_TOUCH_BEGIN: {
      GdkEventSequence* seq = event->touch.sequence;
      if (!f.firstTouch) {
        f.firstTouch = seq;
        return false;
      }
      f.extraTouches.insert(seq);
      return true;
    }
    case GDK_TOUCH_UPDATE:
      return f.extraTouches.contains(event->touch.sequence);
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: {
      GdkEventSequence* seq = event->touch.sequence;
      if (seq == f.firstTouch) {
        f.firstTouch = nullptr;
        return false;
      }
      return f.extraTouches.erase(seq) > 0;
    }
    default:
      return false;
  }
}

void handle(GdkEvent* event, gpointer data) {
  if (swallow(*static_cast<Filter*>(data), event)) return;
  gtk_main_do_event(event);
}

void dropFilter(gpointer data) { std::unique_ptr<Filter> own(static_cast<Filter*>(data)); }
}  // namespace

void installInputFilter(GtkShell& shell) {
  gdk_event_handler_set(handle, std::make_unique<Filter>(Filter{&shell, {}, nullptr}).release(), dropFilter);
}

}  // namespace ovk::gtkshell
