// Unbounded multi-producer, single-consumer channel. Senders are copyable; the receiver sees
// the end of the stream once every sender is gone and the queue is drained.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "support/runtime/cancellation.h"
#include "support/runtime/channel_end.h"
#include "support/runtime/wait.h"

namespace quenlow::runtime {

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

// The receiver's end: nothing more is queued, and what is queued goes.
struct CloseChannelReceiver {
  template <class T>
  void operator()(ChannelState<T>& state) const {
    std::deque<T> dropped;  // destroyed after the lock is released
    std::lock_guard lock(state.mutex);
    state.receiver_alive = false;
    dropped.swap(state.queue);
  }
};

}  // namespace detail

// A sending handle. Copies count as further senders; any thread may send.
template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(std::move(state)) {
    attach();
  }
  ChannelSender(const ChannelSender& other) : state_(other.state_) { attach(); }
  ChannelSender(ChannelSender&&) noexcept = default;
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~ChannelSender() { detach(); }

  // Queues `value`. False (value dropped) when the receiver is gone.
  bool send(T value) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    state_->changed.notify_one();
    return true;
  }

  // True when the receiver is gone.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->changed.notify_all();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving handle. Move-only; one thread receives at a time.
template <class T>
class ChannelReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(std::move(state)) {}

  // The oldest queued value, if any; never blocks.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return pop();
  }

  // Waits for a value; nullopt once every sender is gone and the queue is empty.
  std::optional<T> recv() { return wait({}, std::nullopt); }

  // As recv(), also nullopt when `token` is cancelled.
  std::optional<T> recv(const CancellationToken& token) {
    return wait(token.stop_token(), std::nullopt);
  }

  // As recv(token), also nullopt at `deadline`.
  std::optional<T> recv_until(Clock::time_point deadline, const CancellationToken& token) {
    return wait(token.stop_token(), deadline);
  }

  // True when every sender is gone and nothing is left to receive.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->queue.empty();
  }

 private:
  std::optional<T> wait(std::stop_token stop, detail::Deadline deadline) {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    detail::wait_on(state_->changed, lock, std::move(stop), deadline,
                    [this] { return !state_->queue.empty() || state_->senders == 0; });
    return pop();
  }

  // With the state's mutex held.
  std::optional<T> pop() {
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return value;
  }

  detail::ChannelEnd<detail::ChannelState<T>, detail::CloseChannelReceiver> state_;
};

// Both ends of a new channel; `auto [tx, rx] = channel<T>();`.
template <class T>
struct Channel {
  ChannelSender<T> sender;
  ChannelReceiver<T> receiver;
};

template <class T>
Channel<T> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace quenlow::runtime
