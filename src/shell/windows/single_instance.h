// One launcher per user session: a named mutex in the session's "Local\"
// namespace, owned by the running launcher until it has finished everything
// else. A second start finds it taken: it brings the running window to the
// front and ends, or, when there is no window (the running launcher is
// leaving: its window has gone while its calls drain), waits for the mutex
// and runs in its place.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "platform/windows/win32.h"

namespace ovk::winshell {

// The window class of the launcher's window: how a second start finds it.
inline constexpr const wchar_t* kWindowClass = L"OrvanelLauncherWindow";
// Sent to that window by a second start: un-minimise and come to the front.
inline constexpr UINT kPresentMessage = WM_APP + 2;
// How long a start waits for a launcher without a window before it gives up.
inline constexpr std::chrono::seconds kLeavingWait{60};

// "Local\" and the application id.
std::wstring instanceName(const std::string& appId);

class SingleInstance {
 public:
  // Takes the name, owning it; first() tells whether this process got it.
  explicit SingleInstance(const std::string& appId);
  ~SingleInstance() { release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool first() const { return owned_; }

  enum class Turn { handedOver, first, stillTaken };
  // Second start: hands over to the running launcher's window as soon as
  // there is one (it may still be opening it), or, once the running launcher
  // has given the name up (or died holding it), owns it and answers
  // Turn::first. Until one of these happens or the limit passes; waiting()
  // is called once when no window answered at once.
  Turn awaitTurn(std::chrono::milliseconds limit, const std::function<void()>& waiting);

  // Gives the name up (the last thing a closing launcher does), on the
  // thread that took it.
  void release();

 private:
  platform::win::UniqueHandle name_;
  bool owned_ = false;
};

}  // namespace ovk::winshell
