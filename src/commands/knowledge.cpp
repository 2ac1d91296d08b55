#include "commands/knowledge.h"

#include <string>
#include <vector>

#include "app/command/command.h"
#include "app/state/knowledge_state.h"
#include "db/pool.h"

namespace quenlow::commands::knowledge {

constexpr app::CommandSpec kCommands[] = {
    app::planned<KnowledgeStatus(const WorkspaceArgs&)>("get_knowledge_status", app::kAsync),
    app::planned<std::string(const WorkspaceArgs&)>("read_knowledge_wiki", app::kAsync),
    app::planned<std::vector<KnowledgeCardSummary>(const WorkspaceArgs&)>("list_knowledge_cards",
                                                                          app::kAsync),
    app::planned<void(app::App&, db::Pool&, app::KnowledgeState&, const WorkspaceArgs&)>(
        "generate_knowledge", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::knowledge
