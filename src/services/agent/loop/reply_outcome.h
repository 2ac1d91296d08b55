// What a reply leads to once it has arrived: a continuation after a cut-off reply, the tool
// stage, the final answer, or a retry after a failure the server reported. Each acts on the run
// through RunState's operations and answers the iteration's step; a failure that ends the run
// throws AgentError with the run's error text.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/agent/loop/run_step.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

// A reply read to its end: cut off → continuation (raised output limit, the reply kept, a
// note); tool calls → the tool stage; otherwise the final answer (run_end.h).
Step take_reply(RunState& run, ModelReply reply);

// An error event inside the stream: the partial reply and a note go to the model, and the
// next iteration tries again, unless it is the third failure in a row.
Step retry_after_stream_error(RunState& run, const std::string& message, const ModelReply& partial);

// An error status: retried statuses get a note and the next iteration, unless it is the third
// failure in a row; any other status ends the run with the account server's text. A retry
// waits first as long as the server's `retry_after` asks (the run's interruption ends the
// wait); one that asks for more than kRetryAfterCap ends the run with the server's text.
Step retry_after_status(RunState& run, int status, const std::string& body,
                        std::optional<std::chrono::seconds> retry_after);

// The run was cancelled while a reply arrived: what the reply had shown joins the answer,
// which the end of the run stores with the interruption mark.
Step stop_interrupted(RunState& run, const ModelReply& partial);

}  // namespace quenlow::services::agent
