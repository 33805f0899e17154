// A cancellation token shared by the one who cancels (cache:pause, shutdown)
// and the work that must stop (resolution, connection, body reads). Copies
// share one state, so a task and its canceller hold the same token.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace ovk {

class CancelToken {
 public:
  CancelToken();

  void cancel() const;
  bool canceled() const;

  // Runs fn once when the token is cancelled (at once when it already is) until
  // the returned registration goes away. fn runs on the cancelling thread and
  // must be quick and thread-safe (it usually wakes a waiting poll).
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    // The callback held so far is removed before the other one is taken over:
    // a callback left behind in the token would outlive what it points at.
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

    // Removes the callback now; it runs no more once this returns.
    void reset();

   private:
    friend class CancelToken;
    std::shared_ptr<struct TokenState> token_;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Registration onCancel(std::function<void()> fn) const;

 private:
  std::shared_ptr<struct TokenState> state_;
};

}  // namespace ovk
