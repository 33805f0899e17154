// Errors are values: every failure carries one sentence for the user (usually
// Indonesian, or the platform's own text when a system call fails).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace ovk {

// What kind of failure an error is, for the few callers that must tell them
// apart (a missing file is harmless for some reads; a deadline has its own
// message in some places; a file that is no plain file, or too big to read
// whole, gets its owner's own sentence).
enum class ErrorKind { Generic, NotFound, Timeout, Canceled, NotRegular, TooLarge };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Generic;

  Error() = default;
  explicit Error(std::string_view msg, ErrorKind k = ErrorKind::Generic) : message(msg), kind(k) {}

  bool notFound() const { return kind == ErrorKind::NotFound; }
  bool timeout() const { return kind == ErrorKind::Timeout; }
  bool canceled() const { return kind == ErrorKind::Canceled; }

  // Puts the cause's text where the format has "%w"; the result keeps the
  // cause's kind, so a wrapped "not found" is still recognisable.
  static Error wrap(std::string_view format, const Error& cause);
};

inline Error Error::wrap(std::string_view format, const Error& cause) {
  std::string out;
  auto pos = format.find("%w");
  if (pos == std::string_view::npos) {
    out = format;
  } else {
    out.append(format.substr(0, pos)).append(cause.message).append(format.substr(pos + 2));
  }
  return Error(std::move(out), cause.kind);
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error err) : err_(std::move(err)) {}  // NOLINT

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Status okStatus() { return {}; }

}  // namespace ovk
