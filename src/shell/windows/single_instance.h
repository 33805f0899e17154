// One launcher per user session: a named mutex in the session's "Local\"
// namespace, held until the launcher has finished everything else. A second
// start finds it taken, brings the running window to the front and ends.
#pragma once
#include <string>

#include "platform/windows/win32.h"

namespace ovk::winshell {

// The window class of the launcher's window: how a second start finds it.
inline constexpr const wchar_t* kWindowClass = L"OrvanelLauncherWindow";
// Sent to that window by a second start: un-minimise and come to the front.
inline constexpr UINT kPresentMessage = WM_APP + 2;

// "Local\" and the application id.
std::wstring instanceName(const std::string& appId);

class SingleInstance {
 public:
  // Takes the name; first() tells whether this process got it.
  explicit SingleInstance(const std::string& appId);
  bool first() const { return first_; }
  // Second start: lets the running launcher take the foreground and asks its
  // window to show itself. The running one may still be opening its window
  // (or asking about the runtime): it is looked for a bounded number of times.
  bool handOver() const;
  // Gives the name up (the last thing a closing launcher does).
  void release() { name_.reset(); }

 private:
  platform::win::UniqueHandle name_;
  bool first_ = false;
};

}  // namespace ovk::winshell
