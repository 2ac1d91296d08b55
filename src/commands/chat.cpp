/*
 * Ties the names of the chat commands to their functions and carries out the rejection of a plan.
 * command_table gives out a view of the constant table, so the entries live as long as the
 * program. reject_plan changes the stored row first and then tells listeners through an event.
 */
#include "commands/chat.h"

#include "commands/agent.h"
#include "core/command.h"
#include "db/pool.h"
#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/context/compaction_result.h"

namespace quenlow::commands::chat {

// Commands that only answer a question are marked kRead; those that change a chat, write a file or
// start work are kAsync. confirm_plan alone is wrapped in accepted_with, which ties it to
// announce_run.
constexpr core::CommandSpec kCommands[] = {
    core::command<&create_chat>("create_chat", core::kAsync),
    core::command<&list_chats>("list_chats", core::kRead),
    core::command<&get_chat_messages>("get_chat_messages", core::kRead),
    core::command<&rename_chat>("rename_chat", core::kAsync),
    core::command<&delete_chat>("delete_chat", core::kAsync),
    core::command<&set_chat_pinned>("set_chat_pinned", core::kAsync),
    core::command<&set_chat_archived>("set_chat_archived", core::kAsync),
    core::command<&set_chat_group>("set_chat_group", core::kAsync),
    core::command<&set_chat_agent>("set_chat_agent", core::kAsync),
    core::command<&set_chat_work_dir>("set_chat_work_dir", core::kAsync),
    core::command<&export_chat>("export_chat", core::kAsync),
    core::command<&get_context_usage>("get_context_usage", core::kRead),
    core::command<&compact_context>("compact_context", core::kAsync),
    core::command<&get_todos>("get_todos", core::kRead),
    core::command<&get_agent_refs>("get_agent_refs", core::kRead),
    core::command<&get_artifacts>("get_artifacts", core::kRead),
    core::command<&get_quest_state>("get_quest_state", core::kRead),
    core::command<&reject_plan>("reject_plan", core::kAsync),
    core::accepted_with(core::command<&confirm_plan>("confirm_plan", core::kAsync),
                        &agent::announce_run),
};

void reject_plan(core::App& app, db::Pool& pool, const ChatIdArgs& args) {
  // The update goes first: if it throws, the event below is not reached and no listener hears of a
  // rejection that was not stored.
  db::queries::update_chat_plan(pool, args.chat_id, std::nullopt, "rejected");
  // Carries the same absent plan and status as the row.
  records::emit(app, records::QuestPlanEvent{
                         .chat_id = args.chat_id, .plan = std::nullopt, .status = "rejected"});
}

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::chat
