// Starts a window program, measures the time from exec until its window shows
// a painted page (pixels read straight from the X server), then, after it has
// settled, the summed PSS of the program and every process it started (the
// WebKit web and network processes). Alternates the launcher and the bare
// WebKitGTK window and prints medians and ratios.
//
//   ovk-bench-window RUNS LAUNCHER BARE      (inside an X session, e.g. run.sh)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Searches depth first for a window with exactly this title that is also viewable. A match that is
// not yet mapped does not end the search: its children and siblings are still tried. Returns 0
// when there is none, and the caller polls again.
Window findWindow(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    XWindowAttributes attrs;
    if (match && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

// Spread of luminance over a grid of samples: a flat colour gives ~0.
double spread(Display* d, Window w) {
  XWindowAttributes attrs;
  // A window that has gone counts as flat, thus as not painted yet.
  if (!XGetWindowAttributes(d, w, &attrs)) return 0;
  XImage* img = XGetImage(d, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  double sum = 0, sq = 0;
  int n = 0;
  // Every eighth pixel each way is enough: 1280x720 gives 160 x 90 = 14400 samples.
  for (int y = 0; y < attrs.height; y += 8) {
    for (int x = 0; x < attrs.width; x += 8) {
      unsigned long p = XGetPixel(img, x, y);
      // Takes red, green and blue from bits 16, 8 and 0 of the pixel. The weights add up to 1, so
      // l runs from 0 to 255.
      double l = 0.2126 * ((p >> 16) & 255) + 0.7152 * ((p >> 8) & 255) + 0.0722 * (p & 255);
      sum += l;
      sq += l * l;
      ++n;
    }
  }
  XDestroyImage(img);
  double mean = sum / n;
  // The standard deviation: half the samples at 0 and half at 20 give a mean of 10 and sqrt(200 -
  // 100) = 10. On a flat picture rounding can push the difference just below zero, where sqrt
  // would give NaN; hence the max.
  return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parentOf;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    std::getline(in, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. "123 (a b) S 45" leaves "S 45": state, then parent.
    auto close = line.rfind(')');
    // A process that ended since the directory was listed yields an empty line and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    parentOf[std::stoi(name)] = ppid;
  }
  std::vector<pid_t> out{root};
  // The list grows while it is walked, so children of children are found too. It goes by index
  // because push_back can invalidate iterators.
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parentOf) {
      if (ppid == out[i]) out.push_back(pid);
    }
  }
  return out;
}

// PSS divides each shared page among the processes mapping it, so the figures can be summed
// without counting a page twice. A process whose file cannot be read adds 0.
long pssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    // Skips the rest of the line, so the next key read is the first word of the following one.
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

struct Sample {
  // Stays -1 when no painted page appears before the deadline.
  double paintSeconds = -1;
  double pssMiB = 0;
  int processes = 0;
};

Sample measure(Display* d, const std::string& program, const std::string& title) {
  std::string home = fs::temp_directory_path() / ("ovk-bench-window-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  // Taken before the fork, so starting the process is part of the paint time.
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // A fresh profile every run, for both programs.
    setenv("LOCALAPPDATA", (home + "/local").c_str(), 1);
    setenv("APPDATA", (home + "/roaming").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    execl(program.c_str(), program.c_str(), nullptr);
    // Reached only if execl fails. _exit leaves the parent's buffered output and exit handlers,
    // copied by the fork, alone.
    _exit(127);
  }
  Sample s;
  Window w = 0;
  auto deadline = start + std::chrono::minutes(5);
  while (Clock::now() < deadline) {
    // Once found, the window is kept, and later rounds only sample its pixels.
    if (!w) w = findWindow(d, DefaultRootWindow(d), title);
    if (w && spread(d, w) > 5.0) {
      s.paintSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // At rest: the page has loaded its pictures and settled its animations.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  // Collected while the program still runs, since its /proc entries and parent links go when it
  // ends.
  auto procs = descendants(pid);
  long kib = 0;
  for (pid_t p : procs) kib += pssKiB(p);
  s.pssMiB = kib / 1024.0;
  s.processes = static_cast<int>(procs.size());
  kill(pid, SIGTERM);
  int status = 0;
  // Allows up to 200 x 50 ms = 10 s for an orderly exit; waitpid gives 0 as long as the child
  // runs.
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // If the loop already reaped the child, waitpid gives -1 here and no signal goes to a process
  // number that may have been reused.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  fs::remove_all(home);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ovk-bench-window RUNS LAUNCHER BARE\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "RUNS must be at least 1\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // Windows come and go while the tree is walked; a vanished one is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<double> lp, bp, lm, bm;
  for (int i = 0; i < runs; ++i) {
    // One program at a time, so neither weighs on the other's figures. The titles must equal the
    // ones the windows set.
    Sample l = measure(d, argv[2], "Orvanel Launcher");
    Sample b = measure(d, argv[3], "Bare WebKitGTK");
    std::printf(
        "run %d: launcher paint %.2f s, PSS %.1f MiB (%d processes); bare paint %.2f s, PSS %.1f MiB (%d processes)\n",
        i + 1, l.paintSeconds, l.pssMiB, l.processes, b.paintSeconds, b.pssMiB, b.processes);
    std::fflush(stdout);
    lp.push_back(l.paintSeconds);
    bp.push_back(b.paintSeconds);
    lm.push_back(l.pssMiB);
    bm.push_back(b.pssMiB);
  }
  double p1 = median(lp), p2 = median(bp), m1 = median(lm), m2 = median(bm);
  // These iterators point into the vectors, which median left unsorted as it works on a copy. With
  // at least one run, checked above, they can be dereferenced.
  auto [lpLo, lpHi] = std::minmax_element(lp.begin(), lp.end());
  auto [bpLo, bpHi] = std::minmax_element(bp.begin(), bp.end());
  auto [lmLo, lmHi] = std::minmax_element(lm.begin(), lm.end());
  auto [bmLo, bmHi] = std::minmax_element(bm.begin(), bm.end());
  std::printf("exec to first paint (median of %d, lowest-highest): launcher %.2f s (%.2f-%.2f), bare WebKitGTK %.2f s (%.2f-%.2f)\n",
              runs, p1, *lpLo, *lpHi, p2, *bpLo, *bpHi);
  std::printf("PSS at rest (median of %d, lowest-highest): launcher %.1f MiB (%.1f-%.1f), bare WebKitGTK %.1f MiB (%.1f-%.1f)\n",
              runs, m1, *lmLo, *lmHi, m2, *bmLo, *bmHi);
  // Launcher over bare, so lower is better: 0.90 s against 1.20 s prints 0.75.
  std::printf("ratio launcher / bare WebKitGTK (medians): first paint %.2f, PSS %.2f (goal: at most 1.00 each)\n", p1 / p2,
              m1 / m2);
  XCloseDisplay(d);
  return 0;
}
