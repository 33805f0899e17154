/*
 * Owns the native window and its message loop and turns window messages into the callbacks of
 * WindowEvents. create must succeed before show and runLoop; messages then reach proc, which finds
 * the object through the window's user data and passes them to handle. Closing only raises an
 * event; it is destroying the window that posts the quit message and ends the loop. hwnd_ is set
 * by the first creation message and cleared by the last one, so it is non-null just while the
 * window exists.
 */
#include "shell/windows/window.h"

#include <dwmapi.h>

#include "shell/windows/single_instance.h"
#include "shell/windows/ui_queue.h"

namespace ovk::winshell {

namespace {
// Without a caption or sizing frame the window has no visible border. WS_CLIPCHILDREN keeps the
// background brush from painting over the web view's child window.
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
// DWMWA_USE_IMMERSIVE_DARK_MODE, by number: older MinGW headers lack the name.
constexpr DWORD kDarkModeAttribute = 20;
}  // namespace

MainWindow::MainWindow(const WindowOptions& options, WindowEvents events)
    : options_(options), events_(std::move(events)) {}

// hwnd_ is already null when the loop saw the window go. Otherwise DestroyWindow sends its last
// messages to handle right here, while the members still exist.
MainWindow::~MainWindow() {
  if (hwnd_) ::DestroyWindow(hwnd_);
  if (background_) ::DeleteObject(background_);
}

Status MainWindow::create() {
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  background_ = ::CreateSolidBrush(options_.background);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &MainWindow::proc;
  wc.hInstance = self;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background_;
  wc.lpszClassName = kWindowClass;
  // Icon 1 of the program's resources, in the sizes the system shows.
  wc.hIcon = static_cast<HICON>(::LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                             ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(::LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!::RegisterClassExW(&wc)) return platform::win::lastError("RegisterClassExW", "");
  const std::wstring title = platform::win::toWide(options_.title);
  // Passing this lets proc tie the window to the object. Size and position are provisional: the
  // DPI is asked of the window itself, so fitToDpi corrects both once it exists. The style lacks
  // WS_VISIBLE, so none of this shows.
  hwnd_ = ::CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, options_.width,
                            options_.height, nullptr, nullptr, self, this);
  if (!hwnd_) return platform::win::lastError("CreateWindowExW", "");
  BOOL dark = TRUE;
  ::DwmSetWindowAttribute(hwnd_, kDarkModeAttribute, &dark, sizeof dark);
  fitToDpi(::GetDpiForWindow(hwnd_));
  return okStatus();
}

// Scales the client size from 96 DPI and centres the result in the work area, clear of the
// taskbar. At 144 DPI a width of 1280 becomes 1280 * 144 / 96 = 1920; on a work area 2560 wide
// that starts at (2560 - 1920) / 2 = 320.
void MainWindow::fitToDpi(UINT dpi) {
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  RECT frame{0, 0, ::MulDiv(options_.width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             ::MulDiv(options_.height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT& work = mi.rcWork;
  const int x = work.left + ((work.right - work.left) - w) / 2;
  const int y = work.top + ((work.bottom - work.top) - h) / 2;
  ::SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::show() {
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd_);
}

void MainWindow::present() {
  if (!hwnd_) return;
  if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
}

void MainWindow::destroy() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

void MainWindow::runLoop() {
  MSG msg;
  // GetMessageW gives 0 for the quit message and -1 on an error; testing for > 0 ends the loop on
  // both.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The button press is replayed as one on a title bar, which starts the system's own move loop. The
// capture is released first so that this loop gets the mouse, and the call returns when the move
// is over.
void MainWindow::beginMove() {
  // Only while the button is still down: the page reports the press a moment
  // after it happened, and a move begun after the release would stick.
  if (!hwnd_ || (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) return;
  ::ReleaseCapture();
  ::SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK MainWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Set here because CreateWindowExW sends further messages before it returns, and handle needs
    // hwnd_ for them.
    static_cast<MainWindow*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no object to go to.
  if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
  return self->handle(msg, wp, lp);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kRunMessage:
      if (events_.runQueued) events_.runQueued();
      return 0;
    case kPresentMessage:
      if (events_.present) events_.present();
      return 0;
    case WM_DPICHANGED: {
      // The system's suggestion keeps the window where the player put it.
      const auto* r = reinterpret_cast<const RECT*>(lp);
      ::SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // A minimised window reports an empty client area; skipping it lets the page keep its last
      // size.
      if (wp != SIZE_MINIMIZED && events_.resized) {
        RECT client;
        ::GetClientRect(hwnd_, &client);
        events_.resized(client);
      }
      return 0;
    case WM_QUERYENDSESSION:
      // Nothing to ask the player: the launcher never holds up a logoff.
      return TRUE;
    case WM_ENDSESSION:
      // wParam FALSE: the logoff was cancelled, and nothing changes.
      if (wp && events_.sessionEnding) events_.sessionEnding();
      return 0;
    case WM_CLOSE:
      // Not passed to DefWindowProcW, which would destroy the window at once; the receiver decides
      // whether and when it goes.
      if (events_.closeRequested) events_.closeRequested();
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    // The last message a window gets. Clearing both links makes a later present, destroy or
    // destructor call leave the dead handle alone.
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace ovk::winshell
