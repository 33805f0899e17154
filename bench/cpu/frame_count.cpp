// ovk-bench-frame-count WINDOW SECONDS: the frames a window draws, counted
// from the X server's side. A CPU figure taken while other work competes for
// the cores says little alone: a launcher starved of CPU draws fewer frames
// and so seems cheaper. Next to the frames it did draw, the figure per frame
// tells whether a change helps.
//
// The X damage extension reports each time the window's pixels go from
// unchanged to changed; the count is cleared at once, so every repaint is
// reported. One frame can reach the server as several requests (a repaint
// of separate boxes); reports closer together than a frame can follow are
// one frame. Prints "FRAMES <n> PIXELS <p>" after SECONDS, p being the
// pixels repainted over all frames (what a frame costs grows with them).
// With OVK_BENCH_FRAME_LOG set, each report is also written to stderr (time,
// boxes): where an unexpected repaint comes from.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
// Far below the 16.7 ms of the fastest display the launcher meets, far
// above the gap between requests of one repaint.
constexpr auto kSameFrame = std::chrono::milliseconds(6);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW SECONDS\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  Window window = std::strtoul(argv[1], &end, 0);
  if (*end != '\0' || window == 0) {
    std::fprintf(stderr, "not a window id: %s\n", argv[1]);
    return 2;
  }
  double seconds = std::strtod(argv[2], &end);
  if (*end != '\0' || !(seconds > 0)) {
    std::fprintf(stderr, "not a duration: %s\n", argv[2]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (!XDamageQueryExtension(dpy, &eventBase, &errorBase)) {
    std::fprintf(stderr, "the X server has no damage extension\n");
    return 1;
  }
  int fixesEvents = 0;
  int fixesErrors = 0;
  int fixesMajor = 2;
  int fixesMinor = 0;
  if (!XFixesQueryExtension(dpy, &fixesEvents, &fixesErrors) || !XFixesQueryVersion(dpy, &fixesMajor, &fixesMinor) || fixesMajor < 2) {
    std::fprintf(stderr, "the X server has no region support (XFixes 2)\n");
    return 1;
  }
  Damage damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
  // A new damage object starts with the whole visible window damaged: that
  // report is no frame.
  XSync(dpy, False);
  XDamageSubtract(dpy, damage, None, None);
  XSync(dpy, False);
  while (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }

  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long frames = 0;
  long long pixels = 0;
  XserverRegion parts = XFixesCreateRegion(dpy, nullptr, 0);
  Clock::time_point last{};
  const auto start = Clock::now();
  const bool log = std::getenv("OVK_BENCH_FRAME_LOG") != nullptr;
  pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != eventBase + XDamageNotify) continue;
      XDamageSubtract(dpy, damage, None, parts);
      int count = 0;
      if (XRectangle* rects = XFixesFetchRegion(dpy, parts, &count)) {
        for (int i = 0; i < count; i++) {
          pixels += static_cast<long long>(rects[i].width) * rects[i].height;
          if (log) {
            std::fprintf(stderr, "%.3f s: %dx%d at %d,%d\n", std::chrono::duration<double>(Clock::now() - start).count(),
                         rects[i].width, rects[i].height, rects[i].x, rects[i].y);
          }
        }
        XFree(rects);
      }
      auto now = Clock::now();
      if (frames == 0 || now - last > kSameFrame) frames++;
      last = now;
    }
    XFlush(dpy);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    poll(&pfd, 1, static_cast<int>(left));
  }
  std::printf("FRAMES %ld PIXELS %lld\n", frames, pixels);
  XFixesDestroyRegion(dpy, parts);
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return 0;
}
