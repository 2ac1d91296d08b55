// The argument records of the commands about a workspace folder, shared by the knowledge,
// reflection and agent areas.
#pragma once

#include <string>

#include "support/json/record.h"

namespace quenlow::commands {

// The workspace folder, as the caller gives it.
struct WorkspaceArgs {
  std::string workspace;

  static constexpr auto json_record() {
    return json::record("WorkspaceArgs", json::field("workspace", &WorkspaceArgs::workspace));
  }
};

// An agent and a workspace folder.
struct AgentWorkspaceArgs {
  std::string agent_id;
  std::string workspace;

  static constexpr auto json_record() {
    return json::record("AgentWorkspaceArgs", json::field("agentId", &AgentWorkspaceArgs::agent_id),
                        json::field("workspace", &AgentWorkspaceArgs::workspace));
  }
};

}  // namespace quenlow::commands
