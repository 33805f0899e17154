// Carries page calls from the web view's messages to the host and the
// answers back: the page posts {"id", "name", "args"}, the host runs the call
// on its call pool, and the answer {"id", "response"} is posted to the page
// on the UI thread. Events go to the page as {"event", "payload"}. A message
// {"drag": true} starts a window move where the runtime has no drag regions.
#pragma once
#include <functional>
#include <string>

#include "shell/common/host_calls.h"
#include "shell/windows/com.h"
#include "shell/windows/ui_queue.h"

namespace ovk::winshell {

class Bridge {
 public:
  Bridge(UiQueue& ui, shell::HostLink& host) : ui_(ui), calls_(host) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // UI thread: listens to the view's messages; onDrag starts a window move.
  HRESULT install(ICoreWebView2* view, std::function<void()> onDrag);
  // UI thread: the view goes; later answers and events are dropped.
  void detach();
  // Any thread: one JSON text to the page (on the UI thread).
  void postToPage(std::string json);
  // Waits until every call handed to the host has answered.
  void waitIdle() { calls_.waitIdle(); }

 private:
  HRESULT received(ICoreWebView2WebMessageReceivedEventArgs* args);

  UiQueue& ui_;
  shell::HostCalls calls_;
  std::function<void()> onDrag_;
  ComRef<ICoreWebView2> view_;  // UI thread only
  EventRegistrationToken token_{};
};

}  // namespace ovk::winshell
