#include "services/agent_files/agent_lookup.h"

#include <array>
#include <string>

#include "db/bound_workspace.h"
#include "db/queries.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/paths.h"

namespace quenlow::services::agent_files {

namespace {

constexpr std::array<std::string_view, 3> kAwarenessFiles = {"soul.md", "agents.md", "voice.md"};

}  // namespace

db::Agent require_agent(db::ConnectionRef db, std::string_view agent_id) {
  if (!is_plain_component(agent_id)) throw Error("智能体不存在");
  auto agent = db::queries::get_agent(std::move(db), agent_id);
  if (!agent) throw Error("智能体不存在");
  return std::move(*agent);
}

std::filesystem::path resolve_awareness_file(const std::filesystem::path& app_data_dir,
                                             db::ConnectionRef db, std::string_view agent_id,
                                             std::string_view file) {
  for (const auto name : kAwarenessFiles) {
    if (file == name) return agent_awareness_dir(app_data_dir, agent_id) / name;
  }
  if (file != "CLAUDE.md") throw Error("未知的意识文件：" + std::string(file));
  std::optional<std::string> workspace;
  try {
    workspace = db::queries::bound_workspace(std::move(db));
  } catch (const db::Error&) {
    workspace.reset();
  }
  if (!workspace) throw Error("未绑定工作目录");
  return std::filesystem::path(*workspace) / "CLAUDE.md";
}

}  // namespace quenlow::services::agent_files
