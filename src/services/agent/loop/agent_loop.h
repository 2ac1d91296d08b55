// run_agent_loop: one user turn of one chat, from the user's message to the stored answer.
//
// The run registers itself (a newer run of the chat cancels it), rebuilds the conversation from
// the stored rows, stores the user's row, then asks the account server's inference endpoint
// for answers, streaming text and reasoning to the windows as agent:stream_chunk events, until
// a final answer, an interruption, the budget or the turn limit ends it. It then stores the
// assistant row and removes itself from the registry. See README.md for the course of a run.
#pragma once

#include <string>

#include "services/agent/run/agent_environment.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// The final text (possibly empty), or the error text that ended the run.
struct AgentRunResult {
  bool ok = true;
  std::string text;
};

// Runs one turn on the calling thread and returns when it has ended; it never throws. The
// registry entry is removed on every exit path. Any thread; runs of different chats may run
// side by side.
AgentRunResult run_agent_loop(const AgentEnvironment& env, AgentRunInput input);

}  // namespace quenlow::services::agent
