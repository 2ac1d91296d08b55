// The reflection commands: a run started by hand and the reflection history.
#pragma once

#include <span>
#include <vector>

#include "commands/workspace_args.h"
#include "core/command_spec.h"
#include "db/pool.h"
#include "records/reflection.h"

namespace quenlow::core {
class App;
}

namespace quenlow::commands::reflection {

// Starts a run without a chat for the agent and the trimmed workspace folder and answers at
// once ("工作目录不存在"; "智能体不存在" for an id that is not one plain path component).
void force_reflect(core::App& app, db::Pool& pool, const AgentWorkspaceArgs& args);
// The agent's reflection history for the workspace, oldest first; [] when there is none or it
// cannot be read.
std::vector<records::ReflectionLogEntry> list_reflections(core::App& app,
                                                          const AgentWorkspaceArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::reflection
