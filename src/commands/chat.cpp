#include "commands/chat.h"

#include <vector>

#include "app/command/command.h"
#include "db/chat.h"
#include "db/message.h"
#include "db/pool.h"
#include "services/context/compaction_result.h"

namespace quenlow::commands::chat {

constexpr app::CommandSpec kCommands[] = {
    app::planned<db::Chat(db::Pool&, const CreateChatArgs&)>("create_chat", app::kAsync),
    app::planned<std::vector<db::Chat>(db::Pool&)>("list_chats", app::kAsync),
    app::planned<std::vector<db::Message>(db::Pool&, const ChatRowArgs&)>("get_chat_messages",
                                                                          app::kAsync),
    app::planned<void(db::Pool&, const RenameChatArgs&)>("rename_chat", app::kAsync),
    app::planned<void(db::Pool&, const ChatRowArgs&)>("delete_chat", app::kAsync),
    app::planned<void(db::Pool&, const SetChatPinnedArgs&)>("set_chat_pinned", app::kAsync),
    app::planned<void(db::Pool&, const SetChatArchivedArgs&)>("set_chat_archived", app::kAsync),
    app::planned<void(db::Pool&, const SetChatGroupArgs&)>("set_chat_group", app::kAsync),
    app::planned<void(db::Pool&, const SetChatAgentArgs&)>("set_chat_agent", app::kAsync),
    app::planned<void(db::Pool&, const SetChatWorkDirArgs&)>("set_chat_work_dir", app::kAsync),
    app::planned<void(db::Pool&, const ExportChatArgs&)>("export_chat", app::kAsync),
    app::planned<ContextUsage(db::Pool&, const ContextUsageArgs&)>("get_context_usage",
                                                                   app::kAsync),
    app::planned<services::context::CompactionResult(
        app::App&, db::Pool&, const CompactContextArgs&)>("compact_context", app::kAsync),
    app::planned<TodoList(db::Pool&, const ChatIdArgs&)>("get_todos", app::kAsync),
    app::planned<AgentRefList(db::Pool&, const ChatIdArgs&)>("get_agent_refs", app::kAsync),
    app::planned<ArtifactList(db::Pool&, const ChatIdArgs&)>("get_artifacts", app::kAsync),
    app::planned<QuestState(db::Pool&, const ChatIdArgs&)>("get_quest_state", app::kAsync),
    app::planned<void(app::App&, db::Pool&, const ChatIdArgs&)>("reject_plan", app::kAsync),
    app::planned<void(app::App&, db::Pool&, const ConfirmPlanArgs&)>("confirm_plan", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::chat
