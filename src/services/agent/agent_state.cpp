/*
 * Ties a running loop to its chat id in the shared registry and delivers controls to it. A
 * registration holds the receiving end of the control channel, while its registry entry holds the
 * sending end and the cancellation token. Senders look up the entry by chat id, so a newer run for
 * the same chat takes over the controls.
 */
#include "services/agent/agent_state.h"

#include <utility>

#include "support/log/logger.h"

namespace quenlow::services::agent {

RunRegistration::RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id,
                                 const Trace& trace)
    : RunRegistration(std::move(loops), std::move(chat_id), trace,
                      runtime::watch<ControlSlot>(std::nullopt)) {}

// Takes the channel as a parameter so that its two ends can be moved into different members.
RunRegistration::RunRegistration(std::shared_ptr<RunningLoops> loops, std::string chat_id,
                                 const Trace& trace, Channel channel)
    : loops_(std::move(loops)),
      chat_id_(std::move(chat_id)),
      entry_(std::make_shared<AgentState>(token_, std::move(channel.first))),
      control_(std::move(channel.second)) {
  trace("run_agent_loop pre states lock");
  std::shared_ptr<AgentState> replaced = loops_->insert(chat_id_, entry_);
  if (replaced) {
    log::logger("quenlow::services::agent")
        ->info("run_agent_loop: existing loop for chat={}, cancelling before replacement",
               chat_id_);
    replaced->cancel().cancel();
  }
  replaced.reset();
  trace("run_agent_loop post states lock");
}

void RunRegistration::release() {
  if (!entry_) return;
  // Removes the entry only if it is still this run's own; a newer run may have replaced it and
  // must stay registered.
  loops_->remove_if_same(chat_id_, entry_);
  entry_.reset();
}

std::optional<std::string> send_agent_control(RunningLoops& loops, const std::string& chat_id,
                                              AgentControl control) {
  std::shared_ptr<AgentState> entry = loops.find(chat_id);
  if (!entry) return "No running agent for chat: " + chat_id;
  // Cancelling reaches a request in progress, whereas the control slot is read only between
  // iterations. It also keeps the interrupt effective if a later control overwrites the slot.
  if (std::holds_alternative<Interrupt>(control)) entry->cancel().cancel();
  entry->send(std::move(control));
  return std::nullopt;
}

}  // namespace quenlow::services::agent
