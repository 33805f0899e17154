// Carries page calls from the web view's messages to the host and the
// answers back: the page posts {"id", "name", "args"}, the host runs the call
// on its call pool, and the answer {"id", "response"} is posted to the page
// on the UI thread. Events go to the page as {"event", "payload"}. A message
// {"drag": true} starts a window move where the runtime has no drag regions.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "shell/windows/com.h"
#include "shell/windows/host_link.h"
#include "shell/windows/ui_queue.h"

namespace ovk::winshell {

class Bridge {
 public:
  Bridge(UiQueue& ui, HostLink& host) : ui_(ui), host_(host) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // UI thread: listens to the view's messages; onDrag starts a window move.
  HRESULT install(ICoreWebView2* view, std::function<void()> onDrag);
  // UI thread: the view goes; later answers and events are dropped.
  void detach();
  // Any thread: one JSON text to the page (on the UI thread).
  void postToPage(std::string json);
  // Waits until every call handed to the host has answered.
  void waitIdle();

 private:
  HRESULT received(ICoreWebView2WebMessageReceivedEventArgs* args);
  void begin();
  void end();

  UiQueue& ui_;
  HostLink& host_;
  std::function<void()> onDrag_;
  ComRef<ICoreWebView2> view_;  // UI thread only
  EventRegistrationToken token_{};
  std::mutex mu_;
  std::condition_variable cv_;
  int running_ = 0;
};

}  // namespace ovk::winshell
