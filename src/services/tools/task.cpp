// Task: a subtask handed to a sub-agent with its own short conversation, announced by
// agent:sub_agent_start and agent:sub_agent_done around the run.
#include <fmt/format.h>

#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/tools/sub_agent.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "services/tools/tool_row.h"
#include "support/json/lookup.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kSubAgentModel = "deepseek-v4-flash";
constexpr std::uint64_t kSubAgentTurns = 10;

constexpr std::string_view kTaskDescription =
    "Spawns a sub-agent to handle a subtask. The sub-agent runs independently with its "
    "own context and limited tool set. Use for parallelization or context isolation.";

// description reaches the system prompt and both events; prompt is passed on only as the
// sub-agent's user message.
struct TaskArgs {
  std::string description;
  std::string prompt;

  static constexpr auto json_record() {
    return json::record("TaskArgs",
                        json::field("description", &TaskArgs::description)
                            .describe("A short description of the subtask (3-5 words)")
                            .required("description is required"),
                        json::field("prompt", &TaskArgs::prompt)
                            .describe("The detailed prompt for the sub-agent")
                            .required("prompt is required"));
  }
};

std::string run_task(const TaskArgs& args, const ToolContext& context) {
  const std::string* description = &args.description;
  const std::string* prompt = &args.prompt;

  records::emit(context, records::SubAgentStartEvent{context.chat_id, *description});
  // Filled by position, so the values must follow SubAgentTask's member order: model, system
  // prompt, user prompt, turn limit, permission mode. The last is the caller's own mode, handed
  // down unchanged.
  const SubAgentTask task{
      std::string(kSubAgentModel),
      fmt::format("You are a sub-agent. Your task: {}\n\nComplete the task and return the "
                  "result. Be concise.",
                  *description),
      *prompt, kSubAgentTurns, context.permission_mode};
  // Calling an empty std::function would throw std::bad_function_call and skip the done event; the
  // test yields an ordinary failure instead.
  ToolResult result = context.run_sub_agent
                          ? context.run_sub_agent(task, context)
                          : ToolResult::failure("sub-agents cannot run in this context");
  // Sent before the failure is thrown, so a failed run is also closed, with false as its outcome.
  records::emit(context, records::SubAgentDoneEvent{context.chat_id, *description, result.ok()});
  // With no runner the text becomes "Sub-agent failed: sub-agents cannot run in this context".
  if (!result.ok()) throw ToolError(fmt::format("Sub-agent failed: {}", result.text()));
  // The move selects the overload of text() that gives the string away; result is not read after
  // this.
  return std::move(result).text();
}

}  // namespace

constinit const Tool kTaskTool = tool<&run_task>("Task", kTaskDescription, kWrites);

}  // namespace quenlow::services::tools
