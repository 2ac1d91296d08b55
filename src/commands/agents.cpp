#include "commands/agents.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/command/command.h"
#include "db/agent.h"
#include "db/pool.h"
#include "records/command_results.h"

namespace quenlow::commands::agents {

constexpr app::CommandSpec kCommands[] = {
    app::planned<db::Agent(app::App&, db::Pool&, const CreateAgentArgs&)>("create_agent",
                                                                          app::kAsync),
    app::planned<void(db::Pool&, const UpdateAgentArgs&)>("update_agent", app::kAsync),
    app::planned<void(app::App&, db::Pool&, const AgentRowArgs&)>("delete_agent", app::kAsync),
    app::planned<std::vector<db::Agent>(db::Pool&)>("list_agents", app::kAsync),
    app::planned<std::vector<records::AwarenessFileEntry>(
        app::App&, db::Pool&, const AgentIdArgs&)>("list_awareness_files", app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, const AwarenessFileArgs&)>("read_awareness_file",
                                                                              app::kAsync),
    app::planned<void(app::App&, db::Pool&, const SaveAwarenessFileArgs&)>("save_awareness_file",
                                                                           app::kAsync),
    app::planned<void(app::App&, db::Pool&, const AwarenessFileArgs&)>("reset_awareness_file",
                                                                       app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, const AgentIdArgs&)>("read_voice_memory",
                                                                        app::kAsync),
    app::planned<void(app::App&, db::Pool&, const WriteVoiceMemoryArgs&)>("write_voice_memory",
                                                                          app::kAsync),
    app::planned<std::string(app::App&)>("read_user_profile", app::kAsync),
    app::planned<void(app::App&, const WriteUserProfileArgs&)>("write_user_profile", app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, const AgentWorkspaceArgs&)>("read_mid_memory",
                                                                               app::kAsync),
    app::planned<void(app::App&, db::Pool&, const WriteMidMemoryArgs&)>("write_mid_memory",
                                                                        app::kAsync),
    app::planned<std::uint64_t(app::App&, db::Pool&, const AgentIdArgs&)>("clear_awareness_memory",
                                                                          app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, const ExportAwarenessArgs&)>("export_awareness",
                                                                                app::kAsync),
    app::planned<std::uint64_t(app::App&, db::Pool&, const ImportAwarenessArgs&)>(
        "import_awareness", app::kAsync),
    app::planned<AwarenessIndexRebuild(app::App&, db::Pool&, const AgentIdArgs&)>(
        "rebuild_awareness_index", app::kAsync),
    app::planned<AwarenessIndexStatus(app::App&, db::Pool&, const AgentIdArgs&)>(
        "get_awareness_index", app::kAsync),
    app::planned<records::AwarenessIndexStats(app::App&, db::Pool&, const AgentIdArgs&)>(
        "get_awareness_stats", app::kAsync),
    app::planned<records::AwarenessActivity(app::App&, db::Pool&, const AgentWorkspaceArgs&)>(
        "get_awareness_activity", app::kAsync),
    app::planned<void(app::App&, db::Pool&, const AgentIdArgs&)>("open_awareness_dir", app::kAsync),
    app::planned<std::vector<records::DailyLogGroup>(const WorkspaceArgs&)>("list_daily_logs",
                                                                            app::kAsync),
    app::planned<void(app::App&, db::Pool&, const WorkspaceArgs&)>("bind_workspace", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::agents
