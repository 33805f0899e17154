// ovk-window-probe MODE DATADIR [DIALOGDIR]: the real window shell with a
// scripted host and a probe page. MODE "checks" runs the page's checks,
// prints "REPORT <json>" and quits; MODE "idle" prints "READY" once the page
// runs and stays until closed; MODE "dialogs" opens, from a worker thread, a
// save dialog twice and a folder dialog once (all starting in DIALOGDIR),
// prints "SAVE <json path>" / "FOLDER <json path>" for each and quits.
// MODE "buttons" is "idle" on a second page with the first behind it in the
// history; both print "MOUSE \"<event> <button>\"" for mouse presses. MODE
// "store" puts text on the clipboard, prints "QUITTING" and quits. MODE
// "linger" closes the window once the page runs, printing "LINGERING", while
// that call keeps running until DATADIR/release exists ("RELEASED"). MODE
// "ambience" prints "REPORT {"ambience": <the runtime's tier>}" and quits. The host
// prints STARTUP/SHUTDOWN as its hooks run. "clipboard-manager" alone owns
// the clipboard manager's selection without ever answering.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/call_pool.h"
#include "probe_page.h"
#include "shell/gtk/window.h"

// Last: Xlib defines macros (Status, None) that clash with names above.
#include <X11/Xlib.h>
#include <unistd.h>

namespace {

std::mutex printMu;
void say(const std::string& line) {
  std::lock_guard lock(printMu);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string ok(const nlohmann::json& data) { return nlohmann::json{{"ok", true}, {"data", data}}.dump(); }

struct ProbeHost {
  std::string mode;
  std::string dataDir;
  std::string dialogDir;
  std::thread dialogs;
  std::thread::id uiThread = std::this_thread::get_id();
  ovk::shell::Shell* shell = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;

  void started(ovk::shell::Shell* s) {
    {
      std::lock_guard lock(mu);
      shell = s;
    }
    cv.notify_all();
    if (mode == "dialogs") dialogs = std::thread([this] { runDialogs(); });
    if (mode == "store") {
      // Text a clipboard manager is asked to keep at exit, then quit.
      (void)shell->clipboardWrite("bertahan");
      say("QUITTING");
      shell->quit();
    }
  }

  // Closes the window while this call goes on running, until the file
  // DATADIR/release appears: a launcher whose last work is still finishing.
  void linger() {
    say("LINGERING");
    shell->quit();
    const std::string release = dataDir + "/release";
    for (int i = 0; i < 6000 && ::access(release.c_str(), F_OK) != 0; ++i) usleep(50000);
    say("RELEASED");
  }

  void runDialogs() {
    const auto show = [](const char* tag, const ovk::Result<std::string>& r) {
      say(std::string(tag) + " " + nlohmann::json(r ? *r : "error: " + r.error().message).dump());
    };
    ovk::shell::SaveDialogOptions save{"Simpan ZIP", dialogDir, "crash.zip", {{"ZIP", "*.zip"}}};
    show("SAVE", shell->saveDialog(save));
    show("SAVE", shell->saveDialog(save));
    show("FOLDER", shell->folderDialog({"Pilih folder", dialogDir}));
    shell->quit();
  }

  std::string call(std::string_view name, const std::vector<std::string>& args) {
    {
      // Like App: calls that arrive before the startup hook ran wait for it.
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return shell != nullptr; });
    }
    if (name == "mode") return ok(mode);
    if (name == "ready") {
      say("READY " + args.at(0));
      if (mode == "linger") linger();
      return ok(nullptr);
    }
    if (name == "key" || name == "resized" || name == "mouse") {
      say((name == "key" ? "KEY " : name == "mouse" ? "MOUSE " : "RESIZED ") + args.at(0));
      return ok(nullptr);
    }
    if (name == "echo") {
      return ok({{"name", name}, {"args", args}, {"onUiThread", std::this_thread::get_id() == uiThread}});
    }
    // A host that lets an exception escape has given no answer at all.
    if (name == "throw") throw std::runtime_error("no answer");
    if (name == "fail") return nlohmann::json{{"ok", false}, {"data", nullptr}, {"error", "Gagal"}}.dump();
    if (name == "block") {
      // Answers only once "release" arrived: the page's calls must overlap.
      std::unique_lock lock(mu);
      bool got = cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
      return ok(got ? "released" : "never released");
    }
    if (name == "release") {
      {
        std::lock_guard lock(mu);
        released = true;
      }
      cv.notify_all();
      return ok("release sent");
    }
    if (name == "emit") {
      for (int i = 0; i < 5; ++i) {
        shell->emit("cache:progress", {{"i", i}, {"text", "ü \u2028 </script> '\" \\"}});
      }
      shell->emit("other", {{"i", -1}});
      return ok(nullptr);
    }
    if (name == "clipboard") {
      std::string text = nlohmann::json::parse(args.at(0)).get<std::string>();
      if (auto s = shell->clipboardWrite(text); !s) return ok("write failed: " + s.error().message);
      auto back = shell->clipboardRead();
      return ok(back ? *back : "read failed: " + back.error().message);
    }
    if (name == "report") {
      say("REPORT " + args.at(0));
      shell->quit();
      return ok(nullptr);
    }
    return nlohmann::json{{"ok", false}, {"data", nullptr}, {"error", "Operasi tidak dikenal"}}.dump();
  }
};

}  // namespace

// Takes the clipboard manager's selection and never answers it: a launcher
// that hands its clipboard over at exit then waits in a loop of its own.
int deafClipboardManager() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False), w, CurrentTime);
  XSync(display, False);
  say("READY");
  for (;;) pause();
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "clipboard-manager") return deafClipboardManager();
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: ovk-window-probe checks|idle|buttons|dialogs|store|linger DATADIR [DIALOGDIR]\n"
                 "       ovk-window-probe clipboard-manager\n");
    return 2;
  }
  ProbeHost probe;
  ovk::host::CallPool pool;
  probe.mode = argv[1];
  probe.dataDir = argv[2];
  if (argc == 4) probe.dialogDir = argv[3];
  ovk::shell::HostLink link{
      [&](ovk::shell::Shell* s) {
        probe.started(s);
        say(std::string("STARTUP onUiThread=") + (std::this_thread::get_id() == probe.uiThread ? "1" : "0"));
      },
      [&](std::string name, std::vector<std::string> args, ovk::shell::HostLink::Answer answer) {
        // Calls overlap ("block" waits for "release"), as App's do.
        bool queued = pool.submit([&probe, name = std::move(name), args = std::move(args), answer] {
          std::optional<std::string> out;
          try {
            out = probe.call(name, args);
          } catch (...) {
            // A host that lets an exception escape has given no answer.
          }
          answer(std::move(out));
        });
        if (!queued) answer(std::nullopt);
      },
      [&] {
        pool.drain();
        say("SHUTDOWN");
      },
  };
  ovk::gtkshell::WindowOptions o;
  o.appId = "id.orvanelsenmire.WindowProbe";
  o.title = "Window Probe";
  o.width = 640;
  o.height = 360;
  o.background = {7, 13, 11, 255};
  o.dataDir = argv[2];
  o.assets = ovk::windowprobe::findProbeAsset;
  o.waiting = [] { say("WAITING"); };
  auto status = ovk::gtkshell::runWindow(o, link);
  if (probe.dialogs.joinable()) probe.dialogs.join();
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}
