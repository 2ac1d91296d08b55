// What a successful tool call means beyond its text: the files Edit and Write touched become
// artifacts of the chat, the files present_files shows become deliverables, an MCP tool makes
// its server a reference of the chat; the windows get the chat's lists afresh. Database
// failures are logged as warnings and never fail the call. Blocking, on the run's thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "services/agent/run/agent_environment.h"
#include "services/tools/registry.h"

namespace quenlow::services::agent {

// Where the side effects of one successful call apply.
struct SideEffectScope {
  const AgentEnvironment& env;
  std::string_view chat_id;
  const std::filesystem::path& workspace_dir;
};

// The side effects of a successful `call`, from the subject its tool's record names.
void record_tool_side_effects(const SideEffectScope& scope, const tools::TypedCall& call);

// Sends agent:artifacts_updated with the chat's whole artifact list (paths resolved against
// `workspace_dir`); nothing when the list cannot be read.
void emit_artifacts_updated(const AgentEnvironment& env, std::string_view chat_id,
                            const std::filesystem::path& workspace_dir);

}  // namespace quenlow::services::agent
