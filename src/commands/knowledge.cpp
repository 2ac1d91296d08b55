#include "commands/knowledge.h"

#include <string>
#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "services/knowledge/knowledge_state.h"

namespace quenlow::commands::knowledge {

constexpr core::CommandSpec kCommands[] = {
    core::planned<KnowledgeStatus(const WorkspaceArgs&)>("get_knowledge_status", core::kAsync),
    core::planned<std::string(const WorkspaceArgs&)>("read_knowledge_wiki", core::kAsync),
    core::planned<std::vector<KnowledgeCardSummary>(const WorkspaceArgs&)>("list_knowledge_cards",
                                                                           core::kAsync),
    core::planned<void(core::App&, db::Pool&, services::knowledge::KnowledgeState&,
                       const WorkspaceArgs&)>("generate_knowledge", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::knowledge
