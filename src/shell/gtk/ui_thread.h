// Hands work to the GTK main loop from any thread. GTK and WebKit objects may
// only be touched on the thread that runs the loop; page calls and host events
// come from worker threads, so everything they need from the window goes
// through here.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ovk::gtkshell {

class UiThread {
 public:
  // Completion handle given to work started by ask(): the UI-side code calls
  // it (once, possibly later from a GTK callback) with the answer.
  template <typename T>
  class Reply {
   public:
    void operator()(T value) const {
      std::lock_guard lock(owner_->mu_);
      if (slot_->value) return;
      slot_->value = std::move(value);
      owner_->cv_.notify_all();
    }

   private:
    friend class UiThread;
    struct Slot {
      std::optional<T> value;
    };
    Reply(UiThread* owner, std::shared_ptr<Slot> slot) : owner_(owner), slot_(std::move(slot)) {}
    UiThread* owner_;
    std::shared_ptr<Slot> slot_;
  };

  UiThread() = default;
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Queues fn behind everything posted before it; false (and fn dropped)
  // once the loop has ended.
  bool post(std::function<void()> fn);

  // Starts work on the UI thread and waits for its Reply. Empty when the loop
  // ended before the work answered (the window is gone; nobody will answer).
  template <typename T>
  std::optional<T> ask(std::function<void(Reply<T>)> start) {
    auto slot = std::make_shared<typename Reply<T>::Slot>();
    Reply<T> reply(this, slot);
    if (!post([start = std::move(start), reply] { start(reply); })) return std::nullopt;
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return slot->value.has_value() || closed_; });
    return std::move(slot->value);
  }

  // Called on the UI thread after the loop ended: later posts fail and every
  // waiting ask() returns empty.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

}  // namespace ovk::gtkshell
