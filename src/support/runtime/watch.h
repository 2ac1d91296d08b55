// Watch channel: one sender publishes a current value; any number of receivers read the latest
// value and wait for the next change. Values sent between two reads are skipped (latest wins).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "support/runtime/cancellation.h"
#include "support/runtime/channel_end.h"
#include "support/runtime/recv_result.h"
#include "support/runtime/wait.h"

namespace quenlow::runtime {

namespace detail {

template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  std::mutex mutex;
  std::condition_variable_any changed;
  T value;
  std::uint64_t version = 0;
  bool sender_alive = true;
};

}  // namespace detail

// A reader of the watched value. Copyable; each copy tracks which version it has seen.
// One thread uses a given copy at a time.
template <class T>
class WatchReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {}

  // The latest value; does not mark it seen.
  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // The latest value, marked seen.
  T get_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // True when a value newer than the last one seen is there.
  bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_;
  }

  // Waits for a value newer than the last one seen and returns it (marked seen). kClosed when
  // the sender is gone and nothing new is left.
  RecvResult<T> changed() { return wait({}, std::nullopt); }
  RecvResult<T> changed(const CancellationToken& token) {
    return wait(token.stop_token(), std::nullopt);
  }
  RecvResult<T> changed_until(Clock::time_point deadline, const CancellationToken& token) {
    return wait(token.stop_token(), deadline);
  }

 private:
  RecvResult<T> wait(std::stop_token stop, detail::Deadline deadline) {
    std::unique_lock lock(state_->mutex);
    auto outcome = detail::wait_on(state_->changed, lock, std::move(stop), deadline, [this] {
      return state_->version != seen_ || !state_->sender_alive;
    });
    if (outcome == detail::WaitOutcome::kCancelled) return RecvError::kCancelled;
    if (outcome == detail::WaitOutcome::kTimedOut) return RecvError::kTimedOut;
    if (state_->version == seen_) return RecvError::kClosed;
    seen_ = state_->version;
    return state_->value;
  }

  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_;
};

// The one writer of the watched value. Move-only; any thread may send.
template <class T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  // Replaces the value and wakes every waiting receiver.
  void send(T value) {
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    state_->changed.notify_all();
  }

  // The current value.
  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

  // A new receiver that has seen the current value.
  WatchReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return WatchReceiver<T>(state_.shared(), state_->version);
  }

 private:
  detail::ChannelEnd<detail::WatchState<T>, detail::CloseSender> state_;
};

// A sender holding `initial` and a receiver that has seen it.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial) {
  auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
  return {WatchSender<T>(state), WatchReceiver<T>(state, 0)};
}

}  // namespace quenlow::runtime
