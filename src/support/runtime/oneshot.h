// One-shot channel: one value from one sender to one receiver. A sender destroyed without
// sending is seen by the receiver as RecvError::kClosed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "support/runtime/cancellation.h"
#include "support/runtime/channel_end.h"
#include "support/runtime/recv_result.h"
#include "support/runtime/wait.h"

namespace quenlow::runtime {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::optional<T> value;
  bool sender_alive = true;
  bool receiver_alive = true;
  bool taken = false;
};

// The receiver's end: a value sent later is dropped, one waiting goes.
struct CloseOneshotReceiver {
  template <class T>
  void operator()(OneshotState<T>& state) const {
    std::lock_guard lock(state.mutex);
    state.receiver_alive = false;
    state.value.reset();
  }
};

}  // namespace detail

template <class T>
class OneshotReceiver;

// The sending half. Move-only; any thread may send, once.
template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  // Delivers `value`. False (value dropped) when already sent or the receiver is gone.
  bool send(T value) {
    if (!state_) return false;
    const auto state = state_.release();
    std::lock_guard lock(state->mutex);
    state->sender_alive = false;
    if (!state->receiver_alive) return false;
    state->value.emplace(std::move(value));
    state->changed.notify_all();
    return true;
  }

  // True when a send can no longer arrive: already sent, or the receiver is gone.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  detail::ChannelEnd<detail::OneshotState<T>, detail::CloseSender> state_;
};

// The receiving half. Move-only; one thread waits on it at a time.
template <class T>
class OneshotReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  OneshotReceiver() = default;
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  // Waits for the value or the sender's end.
  RecvResult<T> recv() { return wait({}, std::nullopt); }

  // Waits for the value, the sender's end or `token`'s cancellation.
  RecvResult<T> recv(const CancellationToken& token) {
    return wait(token.stop_token(), std::nullopt);
  }

  // As recv(token), giving up with kTimedOut at `deadline`.
  RecvResult<T> recv_until(Clock::time_point deadline, const CancellationToken& token) {
    return wait(token.stop_token(), deadline);
  }
  RecvResult<T> recv_for(Clock::duration timeout, const CancellationToken& token) {
    return wait(token.stop_token(), Clock::now() + timeout);
  }
  RecvResult<T> recv_for(Clock::duration timeout) { return wait({}, Clock::now() + timeout); }

  // The value if it has arrived; kEmpty while the sender may still send.
  RecvResult<T> try_recv() {
    if (!state_) return RecvError::kClosed;
    std::lock_guard lock(state_->mutex);
    if (auto value = take()) return std::move(*value);
    return closed() ? RecvError::kClosed : RecvError::kEmpty;
  }

 private:
  RecvResult<T> wait(std::stop_token stop, detail::Deadline deadline) {
    if (!state_) return RecvError::kClosed;
    std::unique_lock lock(state_->mutex);
    auto outcome = detail::wait_on(state_->changed, lock, std::move(stop), deadline,
                                   [this] { return state_->value.has_value() || closed(); });
    if (outcome == detail::WaitOutcome::kCancelled) return RecvError::kCancelled;
    if (outcome == detail::WaitOutcome::kTimedOut) return RecvError::kTimedOut;
    if (auto value = take()) return std::move(*value);
    return RecvError::kClosed;
  }

  // Both with the state's mutex held.
  std::optional<T> take() {
    if (!state_->value) return std::nullopt;
    std::optional<T> value = std::move(state_->value);
    state_->value.reset();
    state_->taken = true;
    return value;
  }
  bool closed() const { return state_->taken || !state_->sender_alive; }

  detail::ChannelEnd<detail::OneshotState<T>, detail::CloseOneshotReceiver> state_;
};

// A connected sender/receiver pair.
template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace quenlow::runtime
