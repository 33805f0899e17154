// The launcher's one window: frameless, not resizable, its client area the
// page's fixed stage scaled for the monitor's DPI (per-monitor v2 from the
// manifest, following WM_DPICHANGED), centred on its monitor, with a taskbar
// button that minimises and restores it.
#pragma once
#include <functional>
#include <string>

#include "common/result.h"
#include "platform/windows/win32.h"

namespace ovk::winshell {

struct WindowOptions {
  std::string title;
  int width = 0;  // client size, device-independent pixels
  int height = 0;
  COLORREF background = 0;  // shown before the page paints
};

// What the window tells the shell; all on the UI thread.
struct WindowEvents {
  std::function<void(RECT client)> resized;  // the client area changed size
  std::function<void()> closeRequested;      // the system or the player asks to close
  std::function<void()> runQueued;           // kRunMessage arrived
  std::function<void()> present;             // a second start asked for the window
  std::function<void()> sessionEnding;       // the session ends once this returns
};

class MainWindow {
 public:
  MainWindow(const WindowOptions& options, WindowEvents events);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Registers the class and creates the window, hidden.
  Status create();
  HWND handle() const { return hwnd_; }
  void show();
  // Un-minimises and brings it to the front.
  void present();
  // Destroys the window; the loop ends once it has gone.
  void destroy();
  // The message loop; returns when the window has gone.
  void runLoop();
  // A window move following the pointer, started where the page's title bar
  // was pressed (for a runtime without drag regions).
  void beginMove();

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void fitToDpi(UINT dpi);

  WindowOptions options_;
  WindowEvents events_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
};

}  // namespace ovk::winshell
