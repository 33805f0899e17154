/*
 * One mutex orders cancelling against registering: onCancel() either stores its callback before
 * cancel() walks the map, or finds the flag set and runs the callback itself.
 */
#include "common/cancel.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace ovk {

struct TokenState {
  std::atomic<bool> canceled{false};
  std::mutex mu;  // guards callbacks and nextId; held while callbacks run so a
                  // registration never outlives its callback's last run
  std::map<std::uint64_t, std::function<void()>> callbacks;
  std::uint64_t nextId = 1;
};

CancelToken::CancelToken() : state_(std::make_shared<TokenState>()) {}

void CancelToken::cancel() const {
  std::lock_guard lock(state_->mu);
  if (state_->canceled.exchange(true)) return;
  // Runs with mu held, so a callback that calls onCancel() or reset() on this same token would
  // deadlock.
  for (auto& [id, fn] : state_->callbacks) fn();
}

bool CancelToken::canceled() const { return state_->canceled.load(); }

CancelToken::Registration CancelToken::onCancel(std::function<void()> fn) const {
  Registration reg;
  std::lock_guard lock(state_->mu);
  if (state_->canceled.load()) {
    // Runs on the registering thread; the empty registration returned has nothing to remove.
    fn();
    return reg;
  }
  reg.token_ = state_;
  reg.id_ = state_->nextId++;
  state_->callbacks.emplace(reg.id_, std::move(fn));
  return reg;
}

CancelToken::Registration::Registration(Registration&& other) noexcept
    : token_(std::move(other.token_)), id_(std::exchange(other.id_, 0)) {}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    token_ = std::move(other.token_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelToken::Registration::~Registration() { reset(); }

void CancelToken::Registration::reset() {
  if (!token_) return;
  {
    std::lock_guard lock(token_->mu);
    token_->callbacks.erase(id_);
  }
  // Dropped only after the lock is released: this may be the last reference, and a mutex must not
  // be destroyed while held.
  token_.reset();
  id_ = 0;
}

}  // namespace ovk
