#include "commands/chat.h"

#include <vector>

#include "core/command.h"
#include "db/chat.h"
#include "db/message.h"
#include "db/pool.h"
#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/context/compaction_result.h"

namespace quenlow::commands::chat {

constexpr core::CommandSpec kCommands[] = {
    core::planned<db::Chat(db::Pool&, const CreateChatArgs&)>("create_chat", core::kAsync),
    core::planned<std::vector<db::Chat>(db::Pool&)>("list_chats", core::kAsync),
    core::planned<std::vector<db::Message>(db::Pool&, const ChatRowArgs&)>("get_chat_messages",
                                                                           core::kAsync),
    core::planned<void(db::Pool&, const RenameChatArgs&)>("rename_chat", core::kAsync),
    core::planned<void(db::Pool&, const ChatRowArgs&)>("delete_chat", core::kAsync),
    core::planned<void(db::Pool&, const SetChatPinnedArgs&)>("set_chat_pinned", core::kAsync),
    core::planned<void(db::Pool&, const SetChatArchivedArgs&)>("set_chat_archived", core::kAsync),
    core::planned<void(db::Pool&, const SetChatGroupArgs&)>("set_chat_group", core::kAsync),
    core::planned<void(db::Pool&, const SetChatAgentArgs&)>("set_chat_agent", core::kAsync),
    core::planned<void(db::Pool&, const SetChatWorkDirArgs&)>("set_chat_work_dir", core::kAsync),
    core::planned<void(db::Pool&, const ExportChatArgs&)>("export_chat", core::kAsync),
    core::planned<ContextUsage(db::Pool&, const ContextUsageArgs&)>("get_context_usage",
                                                                    core::kAsync),
    core::planned<services::context::CompactionResult(
        core::App&, db::Pool&, const CompactContextArgs&)>("compact_context", core::kAsync),
    core::planned<TodoList(db::Pool&, const ChatIdArgs&)>("get_todos", core::kAsync),
    core::planned<AgentRefList(db::Pool&, const ChatIdArgs&)>("get_agent_refs", core::kAsync),
    core::planned<ArtifactList(db::Pool&, const ChatIdArgs&)>("get_artifacts", core::kAsync),
    core::planned<QuestState(db::Pool&, const ChatIdArgs&)>("get_quest_state", core::kAsync),
    core::command<&reject_plan>("reject_plan", core::kAsync),
    core::planned<void(core::App&, db::Pool&, const ConfirmPlanArgs&)>("confirm_plan",
                                                                       core::kAsync),
};

void reject_plan(core::App& app, db::Pool& pool, const ChatIdArgs& args) {
  db::queries::update_chat_plan(pool, args.chat_id, std::nullopt, "rejected");
  records::emit(app, records::QuestPlanEvent{args.chat_id, "rejected", std::nullopt});
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::chat
