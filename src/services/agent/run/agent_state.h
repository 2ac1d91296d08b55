// The running-loop registry's entries and a run's control slots.
//
// A run registers under its chat id with a cancellation token and its control slots; commands
// reach it through send_agent_control; a run stopped while it was announced
// (RunningLoops::announce) registers already cancelled. A newer run of the same chat cancels
// the older one and waits (bounded) until the older one has stored its ending, so the rows of
// the chat keep the order the user saw. A run removes only its own entry when it ends, on
// every exit path.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "services/agent/run/agent_control.h"
#include "services/agent/run/running_loops.h"
#include "support/runtime/cancellation.h"
#include "support/runtime/oneshot.h"

namespace quenlow::services::agent {

// How long a run that replaces another waits for the other's ending to be stored. A cancelled
// run ends at its next check (waits for the network, tools and questions end on its token), so
// only a stuck one reaches the bound; the new run then goes on.
inline constexpr std::chrono::milliseconds kReplacedRunWait{10'000};

// One registered run: its token, its control slots and the receiving end of its "ending
// stored" signal. Any thread.
class AgentState {
 public:
  AgentState(runtime::CancellationToken cancel, std::shared_ptr<ControlSlots> control,
             runtime::OneshotReceiver<bool> ended)
      : cancel_(std::move(cancel)), control_(std::move(control)), ended_(std::move(ended)) {}

  const runtime::CancellationToken& cancel() const { return cancel_; }
  // Cancels the run for a newer run of its chat; replaced() tells it why it was cancelled.
  void replace() {
    replaced_ = true;
    cancel_.cancel();
  }
  bool replaced() const { return replaced_; }
  // Puts the control in its kind's slot; the run takes the slots at its next iteration.
  void send(AgentControl control) { control_->send(std::move(control)); }
  // The signal that the run has stored its ending (it closes when the run lets its entry go);
  // taken once, by the run that replaces this one.
  runtime::OneshotReceiver<bool> take_ended() {
    std::lock_guard lock(mutex_);
    return std::move(ended_);
  }

 private:
  runtime::CancellationToken cancel_;
  std::atomic<bool> replaced_{false};
  std::shared_ptr<ControlSlots> control_;  // never null
  std::mutex mutex_;                       // guards ended_
  runtime::OneshotReceiver<bool> ended_;
};

// The run's side of its registry entry. Registers on construction (cancelling a run of the
// same chat that is still registered) and removes its own entry when released or destroyed.
// Move-only; used by the run's thread.
class RunRegistration {
 public:
  using Trace = std::function<void(std::string_view line)>;

  // Registers a new run of `chat_id` in `loops`; `trace` gets the lock trace lines.
  RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id, const Trace& trace);
  RunRegistration(RunRegistration&&) noexcept = default;
  RunRegistration& operator=(RunRegistration&&) = delete;
  RunRegistration(const RunRegistration&) = delete;
  RunRegistration& operator=(const RunRegistration&) = delete;
  ~RunRegistration() { release(); }

  // The run's token; cancelled by an interrupt or by a newer run of the chat.
  const runtime::CancellationToken& token() const { return token_; }
  // True once a newer run of the chat has replaced this one (its token is then cancelled).
  bool replaced() const { return entry_ && entry_->replaced(); }
  // The controls sent since the last look (one per kind), taken out of their slots.
  PendingControls take_controls() { return control_->take(); }

  // When this run replaced a running one: waits until that run has stored its ending, at most
  // `bound`, or until the program ends. A cancelled run waits all the same: its own ending (a
  // row, or the refusal of its message) must come after the ending of the run it replaced, so
  // a chain of replacements keeps its order. False when the bound passed first.
  bool wait_for_replaced_run(std::chrono::milliseconds bound);

  // Removes the entry while it is still this run's and signals that the run's ending is stored.
  // Idempotent.
  void release();

 private:
  using Ended = std::pair<runtime::OneshotSender<bool>, runtime::OneshotReceiver<bool>>;
  RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id, const Trace& trace,
                  Ended ended);

  std::shared_ptr<RunningLoops> loops_;
  std::string chat_id_;
  runtime::CancellationToken token_;
  std::shared_ptr<ControlSlots> control_ = std::make_shared<ControlSlots>();
  std::shared_ptr<AgentState> entry_;                           // nullptr once released
  runtime::OneshotSender<bool> ended_;                          // dropped when released
  std::optional<runtime::OneshotReceiver<bool>> replaced_end_;  // of the run this one replaced
};

// Sends `control` to the chat's running loop (an Interrupt also cancels its token, and stops a
// run of the chat that is announced and not registered yet). Answers "No running agent for chat:
// {}" when none is registered (nor, for an Interrupt, announced). Any thread.
std::optional<std::string> send_agent_control(RunningLoops& loops, const std::string& chat_id,
                                              AgentControl control);

}  // namespace quenlow::services::agent
