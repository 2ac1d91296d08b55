// The registry entries of tools that other parts of the program build: their definitions now,
// their bodies with their subsystems. A subsystem that builds one defines its accessor in the
// tool's own file and removes its entry here.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "services/tools/pending_tool.h"
#include "services/tools/schema.h"
#include "services/tools/tool_objects.h"

namespace quenlow::services::tools {

std::string PendingTool::run(const json::Value& /*args*/, const ToolContext& /*context*/) const {
  throw ToolError(fmt::format("tool {} is not available yet", name_));
}

namespace {

json::Value task_schema() {
  return object_schema(
      {{"description", property("string", "A short description of the subtask (3-5 words)")},
       {"prompt", property("string", "The detailed prompt for the sub-agent")}},
      {"description", "prompt"});
}

}  // namespace

const Tool& task_tool() {
  static const PendingTool kTool(
      "Task",
      "Spawns a sub-agent to handle a subtask. The sub-agent runs independently with its own "
      "context and limited tool set. Use for parallelization or context isolation.",
      task_schema, false);
  return kTool;
}

}  // namespace quenlow::services::tools
