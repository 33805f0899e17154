// One system resource owned by one object: moved, never copied, and let go
// when the object goes away. Each kind of resource names its empty value,
// how a value the system hands over is taken (the failure values folded into
// the empty one) and how it is closed: a descriptor, a kernel handle, a
// socket and an open folder all move and close by these same few lines.
#pragma once
#include <utility>

namespace ovk::platform {

// Traits: `using Handle`, `static constexpr Handle kEmpty`,
// `static Handle adopt(Handle)` and `static void close(Handle)`.
template <class Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle h) : h_(Traits::adopt(h)) {}
  Owned(Owned&& o) noexcept : h_(o.release()) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::kEmpty; }
  Handle release() { return std::exchange(h_, Traits::kEmpty); }
  void reset(Handle h = Traits::kEmpty) {
    if (h_ != Traits::kEmpty) Traits::close(h_);
    h_ = Traits::adopt(h);
  }

 private:
  Handle h_ = Traits::kEmpty;
};

// A descriptor-like number where every negative value means none.
struct NumberHandle {
  static constexpr int kEmpty = -1;
  static int adopt(int n) { return n < 0 ? kEmpty : n; }
};

}  // namespace ovk::platform
