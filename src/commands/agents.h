// The agent commands: the agent rows and the binding of a workspace; the table of the whole
// area (the awareness commands are declared in awareness.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/workspace_args.h"
#include "core/command_spec.h"
#include "db/agent.h"
#include "support/json/record.h"

namespace quenlow::core {
class App;
}
namespace quenlow::db {
class Pool;
}

namespace quenlow::commands::agents {

struct CreateAgentArgs {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> avatar;

  static constexpr auto json_record() {
    return json::record("CreateAgentArgs", json::field("name", &CreateAgentArgs::name),
                        json::field("description", &CreateAgentArgs::description),
                        json::field("avatar", &CreateAgentArgs::avatar));
  }
};

// The fields given replace the stored ones.
struct UpdateAgentArgs {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> avatar;
  std::optional<std::string> system_prompt;
  std::optional<std::string> style_preset;
  std::optional<std::string> style_prompt;
  std::optional<std::string> default_model;
  std::optional<bool> memory_enabled;
  std::optional<bool> auto_reflect;

  static constexpr auto json_record() {
    return json::record("UpdateAgentArgs", json::field("id", &UpdateAgentArgs::id),
                        json::field("name", &UpdateAgentArgs::name),
                        json::field("description", &UpdateAgentArgs::description),
                        json::field("avatar", &UpdateAgentArgs::avatar),
                        json::field("systemPrompt", &UpdateAgentArgs::system_prompt),
                        json::field("stylePreset", &UpdateAgentArgs::style_preset),
                        json::field("stylePrompt", &UpdateAgentArgs::style_prompt),
                        json::field("defaultModel", &UpdateAgentArgs::default_model),
                        json::field("memoryEnabled", &UpdateAgentArgs::memory_enabled),
                        json::field("autoReflect", &UpdateAgentArgs::auto_reflect));
  }
};

// The agent row delete_agent removes.
struct AgentRowArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("AgentRowArgs", json::field("id", &AgentRowArgs::id));
  }
};

std::vector<db::Agent> list_agents(db::Pool& pool);
// Trims the name ("智能体名称不能为空" when nothing is left), stores the row under a new v4 id and
// writes the agent's awareness templates.
db::Agent create_agent(core::App& app, db::Pool& pool, const CreateAgentArgs& args);
// The built-in agent keeps its name and description; every other field takes its argument when
// given. Read and written in one transaction.
void update_agent(db::Pool& pool, const UpdateAgentArgs& args);
// Deletes the row and blanks the chats' agent in one transaction, then removes the agent's
// folder (a failure there is ignored). The built-in agent is refused.
void delete_agent(core::App& app, db::Pool& pool, const AgentRowArgs& args);
// Binds the folder: "工作目录不存在或不可访问" unless the trimmed path is a folder.
void bind_workspace(core::App& app, db::Pool& pool, const WorkspaceArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::agents
