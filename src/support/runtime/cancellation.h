// Cancellation tokens: a tree of stop flags. Cancelling a token cancels all of its children.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace quenlow::runtime {

// A callback registered with CancellationToken::on_cancel; unregisters when destroyed.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  explicit CancelRegistration(std::unique_ptr<std::stop_callback<std::function<void()>>> callback)
      : callback_(std::move(callback)) {}

 private:
  std::unique_ptr<std::stop_callback<std::function<void()>>> callback_;
};

// A shared handle to one stop flag. Copies share the flag; any thread may cancel or check it.
class CancellationToken {
 public:
  // A new root token, not cancelled.
  CancellationToken() : state_(std::make_shared<State>()) {}

  // A token cancelled when this one is cancelled (or on its own); cancelling it leaves this one
  // alone.
  CancellationToken child() const {
    CancellationToken child_token;
    std::weak_ptr<State> weak_child = child_token.state_;
    child_token.state_->parent_link = std::make_unique<std::stop_callback<std::function<void()>>>(
        state_->source.get_token(), std::function<void()>([weak_child] {
          if (auto child_state = weak_child.lock()) child_state->source.request_stop();
        }));
    child_token.state_->parent = state_;
    return child_token;
  }

  // Sets the flag and runs the registered callbacks (on the calling thread). Idempotent.
  void cancel() const { state_->source.request_stop(); }

  bool is_cancelled() const { return state_->source.stop_requested(); }

  // Runs `callback` once when the token is cancelled, at once if it already is.
  // The callback must not block; it runs on the cancelling thread.
  [[nodiscard]] CancelRegistration on_cancel(std::function<void()> callback) const {
    return CancelRegistration(std::make_unique<std::stop_callback<std::function<void()>>>(
        state_->source.get_token(), std::move(callback)));
  }

  std::stop_token stop_token() const { return state_->source.get_token(); }

  // True when both handles share one flag (used to tell runs apart).
  bool same_as(const CancellationToken& other) const { return state_ == other.state_; }

 private:
  struct State {
    std::stop_source source;
    std::shared_ptr<State> parent;  // keeps the parent's flag alive while the child lives
    std::unique_ptr<std::stop_callback<std::function<void()>>> parent_link;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quenlow::runtime
