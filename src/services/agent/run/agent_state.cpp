/*
 * Ties a run's life to its place in the running-loop registry. Construction inserts an entry
 * holding the run's token, control slots and the receiving end of a one-shot channel; an entry it
 * displaces is cancelled and its receiving end kept for wait_for_replaced_run. release() sends on
 * that channel, so a run must store its ending before releasing. send_agent_control works from the
 * other side, finding the entry by chat id.
 */
#include "services/agent/run/agent_state.h"

#include <utility>

#include "support/log/logger.h"

namespace quenlow::services::agent {

RunRegistration::RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id,
                                 const Trace& trace)
    : RunRegistration(std::move(loops), std::move(chat_id), trace, runtime::oneshot<bool>()) {}

// Splits one channel between two owners: the entry gets the receiving end, this object the sending
// end. token_ and control_ are declared before entry_, so they are ready when the entry copies
// them.
RunRegistration::RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id,
                                 const Trace& trace, Ended ended)
    : loops_(std::move(loops)),
      chat_id_(std::move(chat_id)),
      token_(loops_->new_run_token()),
      entry_(std::make_shared<AgentState>(token_, control_, std::move(ended.second))),
      ended_(std::move(ended.first)) {
  trace("run_agent_loop pre states lock");
  RunningLoops::Inserted inserted = loops_->insert(chat_id_, entry_);
  // A stop sent while the run was announced and not registered yet.
  if (inserted.stopped) token_.cancel();
  std::shared_ptr<AgentState> replaced = std::move(inserted.replaced);
  if (replaced) {
    log::logger("quenlow::services::agent")
        ->info("run_agent_loop: existing loop for chat={}, cancelling before replacement",
               chat_id_);
    replaced->replace();
    replaced_end_ = replaced->take_ended();
  }
  replaced.reset();
  trace("run_agent_loop post states lock");
}

bool RunRegistration::wait_for_replaced_run(std::chrono::milliseconds bound) {
  if (!replaced_end_) return true;
  // Not this run's own token: a newer run that cancels this one waits for this one's ending,
  // which therefore may not come before the ending of the run this one replaced.
  const runtime::RecvResult<bool> ended = replaced_end_->recv_for(bound, loops_->parent_token());
  // The wait happens once; a later call returns true immediately. Only a timeout counts as
  // failure: a closed channel or the program's end also lets the run go on.
  replaced_end_.reset();
  if (!ended && ended.error() == runtime::RecvError::kTimedOut) {
    log::logger("quenlow::services::agent")
        ->warn("run_agent_loop: replaced loop for chat={} still running after {} ms, going on",
               chat_id_, bound.count());
    return false;
  }
  return true;
}

void RunRegistration::release() {
  // A null entry marks a registration already released or moved from, so its destructor neither
  // removes nor signals anything.
  if (!entry_) return;
  loops_->remove_if_same(chat_id_, entry_);
  entry_.reset();
  runtime::OneshotSender<bool> ended = std::move(ended_);
  ended.send(true);
}

std::optional<std::string> send_agent_control(RunningLoops& loops, const std::string& chat_id,
                                              AgentControl control) {
  // Read before the control is moved into the slots below.
  const bool interrupt = std::holds_alternative<Interrupt>(control);
  RunningLoops::StopTarget target =
      interrupt ? loops.stop(chat_id) : RunningLoops::StopTarget{loops.find(chat_id)};
  if (!target.entry) {
    if (target.announced) return std::nullopt;  // the announced run starts stopped
    return "No running agent for chat: " + chat_id;
  }
  if (interrupt) target.entry->cancel().cancel();
  target.entry->send(std::move(control));
  return std::nullopt;
}

}  // namespace quenlow::services::agent
