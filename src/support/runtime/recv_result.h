// The outcome of a wait on a channel: a value, or why there is none.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace quenlow::runtime {

enum class RecvError {
  kEmpty,      // nothing there yet (non-blocking receive only)
  kClosed,     // the sending side is gone, or the one value was already taken
  kCancelled,  // the caller's cancellation token fired
  kTimedOut,   // the deadline passed
};

// Short English name of an error, for log lines and test output.
constexpr std::string_view to_string(RecvError error) {
  switch (error) {
    case RecvError::kEmpty:
      return "empty";
    case RecvError::kClosed:
      return "closed";
    case RecvError::kCancelled:
      return "cancelled";
    case RecvError::kTimedOut:
      return "timed out";
  }
  return "unknown";
}

// Either a received value or a RecvError. Test it before reading the value.
template <class T>
class RecvResult {
 public:
  RecvResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  RecvResult(RecvError error) : error_(error) {}     // NOLINT(google-explicit-constructor)

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }

  // The value; throws std::bad_optional_access when there is none.
  T& value() & { return value_.value(); }
  const T& value() const& { return value_.value(); }
  T&& value() && { return std::move(value_).value(); }

  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // Why there is no value; meaningful only when has_value() is false.
  RecvError error() const { return error_; }

 private:
  std::optional<T> value_;
  RecvError error_ = RecvError::kClosed;
};

}  // namespace quenlow::runtime
