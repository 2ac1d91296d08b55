// One end of a channel: the move-only owner of the state both ends share, which tells the
// state that this end is gone when it is dropped or assigned over. The channels' sending and
// receiving handles each hold one.
#pragma once

#include <memory>
#include <utility>

namespace quenlow::runtime::detail {

// `Close{}(state)` runs once, with no lock held, when the end lets go of its state; release()
// gives the state up without it.
template <class State, class Close>
class ChannelEnd {
 public:
  ChannelEnd() = default;
  explicit ChannelEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ChannelEnd(ChannelEnd&&) noexcept = default;
  ChannelEnd& operator=(ChannelEnd&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ChannelEnd(const ChannelEnd&) = delete;
  ChannelEnd& operator=(const ChannelEnd&) = delete;
  ~ChannelEnd() { close(); }

  explicit operator bool() const { return state_ != nullptr; }
  State* operator->() const { return state_.get(); }
  const std::shared_ptr<State>& shared() const { return state_; }
  // The state, which this end no longer holds; Close does not run.
  std::shared_ptr<State> release() { return std::move(state_); }

 private:
  void close() {
    if (state_) Close{}(*state_);
  }

  std::shared_ptr<State> state_;
};

// The Close of a single sender: the receivers see that nothing more will come.
struct CloseSender {
  template <class State>
  void operator()(State& state) const {
    std::lock_guard lock(state.mutex);
    state.sender_alive = false;
    state.changed.notify_all();
  }
};

}  // namespace quenlow::runtime::detail
