// The agent lookup and file resolution of the awareness commands.
#pragma once

#include <filesystem>
#include <string_view>

#include "db/agent.h"
#include "db/pool.h"

namespace quenlow::services::agent_files {

// The agent row of `agent_id`. Throws Error "智能体不存在" when there is none (or the id is not
// one plain path component), db::Error when the lookup fails.
db::Agent require_agent(db::ConnectionRef db, std::string_view agent_id);

// The path of an editable awareness file: soul.md, agents.md or voice.md in the agent's
// awareness folder, or CLAUDE.md in the bound workspace (setting `workspace_dir`). Names match
// exactly. Throws Error "未绑定工作目录" when no workspace is bound (or the setting cannot be
// read) and "未知的意识文件：{name}" for any other name. Touches no file.
std::filesystem::path resolve_awareness_file(const std::filesystem::path& app_data_dir,
                                             db::ConnectionRef db, std::string_view agent_id,
                                             std::string_view file);

}  // namespace quenlow::services::agent_files
