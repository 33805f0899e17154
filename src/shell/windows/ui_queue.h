// Work handed to the UI thread from any other: the window's loop runs it when
// it sees kRunMessage. Operations with an answer wait for it; once the loop
// has ended nothing more runs and every waiting operation gets nothing.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/windows/win32.h"

namespace ovk::winshell {

inline constexpr UINT kRunMessage = WM_APP + 1;

class UiQueue {
 public:
  // UI thread: the window whose loop runs the work (work posted before is kept).
  void attach(HWND window);
  // Any thread: false once the loop has ended (the task is dropped then).
  bool post(std::function<void()> task);
  // Any thread but the UI thread: runs fn there and returns its value;
  // nothing when the loop ended before it ran.
  template <typename T>
  std::optional<T> ask(std::function<T()> fn) {
    auto slot = std::make_shared<Slot<T>>();
    // Told when the task is done or dropped unrun, whichever comes.
    auto over = std::shared_ptr<void>(nullptr, [slot](void*) {
      std::lock_guard lock(slot->mu);
      slot->over = true;
      slot->cv.notify_all();
    });
    post([slot, over, fn = std::move(fn)] {
      T value = fn();
      std::lock_guard lock(slot->mu);
      slot->value = std::move(value);
    });
    over.reset();
    std::unique_lock lock(slot->mu);
    slot->cv.wait(lock, [&] { return slot->over; });
    return std::move(slot->value);
  }
  // UI thread, on kRunMessage: runs what is queued.
  void runPending();
  // UI thread, after the loop: drops what is queued; later posts fail.
  void close();

 private:
  template <typename T>
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> value;
    bool over = false;
  };

  std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  HWND window_ = nullptr;
  bool closed_ = false;
};

}  // namespace ovk::winshell
