// One tool call of a reply, after its announcement: the permission gate, the required-argument
// check, the built-in tool or the MCP server, the side effects of a success, and the records
// of its result (agent:tool_result, the stored tool_use part, the tool message), with the
// run's repeated-failure tracker. Used by the run's thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/agent/run/call_records.h"
#include "services/agent/run/model_reply.h"
#include "services/agent/run/run_state.h"
#include "services/agent/run/tool_arguments.h"
#include "support/json/value.h"

namespace quenlow::services::agent {

// How a call ended.
struct CallOutcome {
  bool quiet_end = false;    // the fifth identical failure: the reply's calls stop
  bool interrupted = false;  // the run was cancelled while the call ran: no tool message
};

// Runs `call` with its `arguments` as read_tool_arguments read them (arguments it could not read
// make no call: the model gets their error); `reply_text` is what the model wrote before its
// calls (the permission question's intent).
CallOutcome run_tool_call(RunState& run, const StreamedToolCall& call,
                          const ToolArguments& arguments, std::string_view reply_text);

}  // namespace quenlow::services::agent
