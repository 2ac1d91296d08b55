// Task: a subtask handed to a sub-agent with its own short conversation, announced by
// agent:sub_agent_start and agent:sub_agent_done around the run.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/tools/schema.h"
#include "services/tools/sub_agent.h"
#include "services/tools/tool_context.h"
#include "services/tools/tool_objects.h"
#include "support/json/lookup.h"

namespace quenlow::services::tools {
namespace {

constexpr std::string_view kSubAgentModel = "deepseek-v4-flash";
constexpr std::uint64_t kSubAgentTurns = 10;

class TaskTool final : public Tool {
 public:
  std::string_view name() const override { return "Task"; }
  std::string_view description() const override {
    return "Spawns a sub-agent to handle a subtask. The sub-agent runs independently with its "
           "own context and limited tool set. Use for parallelization or context isolation.";
  }
  json::Value input_schema() const override {
    return object_schema(
        {{"description", property("string", "A short description of the subtask (3-5 words)")},
         {"prompt", property("string", "The detailed prompt for the sub-agent")}},
        {"description", "prompt"});
  }
  bool is_read_only() const override { return false; }

 protected:
  std::string run(const json::Value& args, const ToolContext& context) const override {
    const std::string* description = json::find_string(args, "description");
    if (!description) throw ToolError("description is required");
    const std::string* prompt = json::find_string(args, "prompt");
    if (!prompt) throw ToolError("prompt is required");

    records::emit(context, records::SubAgentStartEvent{context.chat_id, *description});
    const SubAgentTask task{
        std::string(kSubAgentModel),
        fmt::format("You are a sub-agent. Your task: {}\n\nComplete the task and return the "
                    "result. Be concise.",
                    *description),
        *prompt, kSubAgentTurns, context.permission_mode};
    ToolResult result = context.run_sub_agent
                            ? context.run_sub_agent(task, context)
                            : ToolResult::failure("sub-agents cannot run in this context");
    records::emit(context, records::SubAgentDoneEvent{context.chat_id, *description, result.ok()});
    if (!result.ok()) throw ToolError(fmt::format("Sub-agent failed: {}", result.text()));
    return std::move(result).text();
  }
};

}  // namespace

const Tool& task_tool() {
  static const TaskTool kTool;
  return kTool;
}

}  // namespace quenlow::services::tools
