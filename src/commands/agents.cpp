#include "commands/agents.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/command.h"
#include "db/agent.h"
#include "db/pool.h"
#include "records/command_results.h"

namespace quenlow::commands::agents {

constexpr core::CommandSpec kCommands[] = {
    core::planned<db::Agent(core::App&, db::Pool&, const CreateAgentArgs&)>("create_agent",
                                                                            core::kAsync),
    core::planned<void(db::Pool&, const UpdateAgentArgs&)>("update_agent", core::kAsync),
    core::planned<void(core::App&, db::Pool&, const AgentRowArgs&)>("delete_agent", core::kAsync),
    core::planned<std::vector<db::Agent>(db::Pool&)>("list_agents", core::kAsync),
    core::planned<std::vector<records::AwarenessFileEntry>(
        core::App&, db::Pool&, const AgentIdArgs&)>("list_awareness_files", core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, const AwarenessFileArgs&)>(
        "read_awareness_file", core::kAsync),
    core::planned<void(core::App&, db::Pool&, const SaveAwarenessFileArgs&)>("save_awareness_file",
                                                                             core::kAsync),
    core::planned<void(core::App&, db::Pool&, const AwarenessFileArgs&)>("reset_awareness_file",
                                                                         core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, const AgentIdArgs&)>("read_voice_memory",
                                                                          core::kAsync),
    core::planned<void(core::App&, db::Pool&, const WriteVoiceMemoryArgs&)>("write_voice_memory",
                                                                            core::kAsync),
    core::planned<std::string(core::App&)>("read_user_profile", core::kAsync),
    core::planned<void(core::App&, const WriteUserProfileArgs&)>("write_user_profile",
                                                                 core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, const AgentWorkspaceArgs&)>("read_mid_memory",
                                                                                 core::kAsync),
    core::planned<void(core::App&, db::Pool&, const WriteMidMemoryArgs&)>("write_mid_memory",
                                                                          core::kAsync),
    core::planned<std::uint64_t(core::App&, db::Pool&, const AgentIdArgs&)>(
        "clear_awareness_memory", core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, const ExportAwarenessArgs&)>(
        "export_awareness", core::kAsync),
    core::planned<std::uint64_t(core::App&, db::Pool&, const ImportAwarenessArgs&)>(
        "import_awareness", core::kAsync),
    core::planned<AwarenessIndexRebuild(core::App&, db::Pool&, const AgentIdArgs&)>(
        "rebuild_awareness_index", core::kAsync),
    core::planned<AwarenessIndexStatus(core::App&, db::Pool&, const AgentIdArgs&)>(
        "get_awareness_index", core::kAsync),
    core::planned<records::AwarenessIndexStats(core::App&, db::Pool&, const AgentIdArgs&)>(
        "get_awareness_stats", core::kAsync),
    core::planned<records::AwarenessActivity(core::App&, db::Pool&, const AgentWorkspaceArgs&)>(
        "get_awareness_activity", core::kAsync),
    core::planned<void(core::App&, db::Pool&, const AgentIdArgs&)>("open_awareness_dir",
                                                                   core::kAsync),
    core::planned<std::vector<records::DailyLogGroup>(const WorkspaceArgs&)>("list_daily_logs",
                                                                             core::kAsync),
    core::planned<void(core::App&, db::Pool&, const WorkspaceArgs&)>("bind_workspace",
                                                                     core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agents
