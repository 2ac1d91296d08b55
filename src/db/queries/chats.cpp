/*
 * Creates, reads and updates rows of the chats table. Each function prepares one statement on the
 * connection it was given, binds its values and turns the rows into Chat records or the change
 * count into a bool; create_chat alone runs two statements. The ConnectionRef parameter holds any
 * lease for the whole call, so rows are read while the connection is still reserved. Which updates
 * touch `updated_at` matters, because list_chats and find_empty_chat sort by it.
 */
#include <string>

#include "db/queries.h"
#include "db/row_record.h"
#include "db/row_writer.h"
#include "support/uuid/uuid.h"

namespace quenlow::db::queries {

namespace {

// The chat select names all 21 columns of `Chat`.
constexpr std::string_view kListChats =
    "SELECT id, title, mode, model, agent_id, pinned, archived, group_name, workspace_mode, "
    "team_mode, spec_enabled, goal_enabled, goal_objective, plan_json, plan_status, "
    "context_summary, summary_seq, work_dir, task_id, created_at, updated_at FROM chats"
    " ORDER BY pinned DESC, updated_at DESC";
// The columns are matched to Chat by name, but keeping them in field order lets Row::find succeed
// on its first try.
constexpr std::string_view kGetChat =
    "SELECT id, title, mode, model, agent_id, pinned, archived, group_name, workspace_mode, "
    "team_mode, spec_enabled, goal_enabled, goal_objective, plan_json, plan_status, "
    "context_summary, summary_seq, work_dir, task_id, created_at, updated_at FROM chats"
    " WHERE id = $1";

// The newest chat that is not archived and has no message yet.
constexpr std::string_view kFindEmptyChat =
    "SELECT c.id, c.title, c.mode, c.model, c.agent_id, c.pinned, c.archived, c.group_name, "
    "c.workspace_mode, c.team_mode, c.spec_enabled, c.goal_enabled, c.goal_objective, "
    "c.plan_json, c.plan_status, c.context_summary, c.summary_seq, c.work_dir, c.task_id, "
    "c.created_at, c.updated_at FROM chats c"
    " WHERE c.archived = 0 AND NOT EXISTS (SELECT 1 FROM messages m WHERE m.chat_id = c.id)"
    " ORDER BY c.updated_at DESC LIMIT 1";

// Columns not named here, such as workspace_mode and plan_status, take the table's defaults.
// datetime('now') is UTC text to the second, which sorts by time as plain text; chats written in
// the same second tie.
constexpr std::string_view kCreateChat =
    "INSERT INTO chats (id, title, mode, model, agent_id, pinned, archived, group_name, work_dir, "
    "created_at, updated_at)\n"
    "           VALUES ($1, '新对话', 'agent', $2, $3, 0, 0, NULL, $4, datetime('now'), "
    "datetime('now'))";

}  // namespace

std::vector<Chat> list_chats(ConnectionRef db) {
  return db->prepare(kListChats).fetch_all(read_row<Chat>);
}

// Same query as list_chats, so both answer the same order; here the rows go straight to JSON
// without building Chat objects.
json::Written<std::vector<Chat>> list_chats_written(ConnectionRef db) {
  Statement statement = db->prepare(kListChats);
  return write_rows<Chat>(statement);
}

// Inserts, then selects on the same connection. No transaction is opened here, so unless the
// caller holds one, another writer can delete the row between the two steps and the read-back then
// fails.
Chat create_chat(ConnectionRef db, const std::optional<std::string>& model,
                 const std::optional<std::string>& agent_id,
                 const std::optional<std::string>& work_dir) {
  // Made here rather than by the database, because the read-back needs the id.
  const std::string id = uuid::new_v4();
  // None and "" both give kBuiltinAgentId, while "a1" stays "a1". The view points into the
  // caller's string or the constant, and both outlive the insert.
  const std::string_view agent =
      agent_id && !agent_id->empty() ? std::string_view(*agent_id) : kBuiltinAgentId;
  db->prepare(kCreateChat).bind_all(id, model, agent, work_dir).run();
  // The stored row is the only source for the timestamps and column defaults that the insert left
  // to SQLite.
  return db->prepare(kGetChat).bind_all(id).fetch_one(read_row<Chat>);
}

std::optional<Chat> get_chat(ConnectionRef db, std::string_view chat_id) {
  return db->prepare(kGetChat).bind_all(chat_id).fetch_optional(read_row<Chat>);
}

// The count is of rows matched, not of values that differ, so setting the title a chat already has
// still answers true.
bool update_chat_title(ConnectionRef db, std::string_view chat_id, std::string_view title) {
  return db->prepare("UPDATE chats SET title = $1, updated_at = datetime('now') WHERE id = $2")
             .bind_all(title, chat_id)
             .run() > 0;
}

// The comparison sits in the UPDATE itself, so a rename that lands after the caller read
// `expected` is kept: with "A" expected and "B" stored, no row matches and the answer is false. An
// unknown id also answers false.
bool replace_chat_title(ConnectionRef db, std::string_view chat_id, std::string_view expected,
                        std::string_view title) {
  return db->prepare(
               "UPDATE chats SET title = $1, updated_at = datetime('now') WHERE id = $2 AND "
               "title = $3")
             .bind_all(title, chat_id, expected)
             .run() > 0;
}

// An unknown id changes nothing and is not reported.
void update_chat_plan(ConnectionRef db, std::string_view chat_id,
                      const std::optional<std::string>& plan_json, std::string_view plan_status) {
  db->prepare("UPDATE chats SET plan_json = $1, plan_status = $2 WHERE id = $3")
      .bind_all(plan_json, plan_status, chat_id)
      .run();
}

// Leaves `updated_at` alone, so changing the agent does not move the chat in the list.
bool set_chat_agent(ConnectionRef db, std::string_view chat_id, std::string_view agent_id) {
  return db->prepare("UPDATE chats SET agent_id = $1 WHERE id = $2")
             .bind_all(agent_id, chat_id)
             .run() > 0;
}

bool set_chat_work_dir(ConnectionRef db, std::string_view chat_id, std::string_view work_dir) {
  return db->prepare("UPDATE chats SET work_dir = $1 WHERE id = $2")
             .bind_all(work_dir, chat_id)
             .run() > 0;
}

// Only reads and reserves nothing, so two calls made before a message is stored can answer the
// same chat.
std::optional<Chat> find_empty_chat(ConnectionRef db) {
  return db->prepare(kFindEmptyChat).fetch_optional(read_row<Chat>);
}

// None is bound as NULL, which takes the chat out of its group; an empty string would be stored as
// a group name.
bool set_chat_group(ConnectionRef db, std::string_view chat_id,
                    const std::optional<std::string>& group_name) {
  return db->prepare("UPDATE chats SET group_name = $1 WHERE id = $2")
             .bind_all(group_name, chat_id)
             .run() > 0;
}

// Unlike the plan, group and goal updates, this one sets `updated_at`, so the chat moves up among
// those with the same pinned state.
void set_chat_quest_options(ConnectionRef db, std::string_view chat_id,
                            std::string_view workspace_mode, std::string_view team_mode,
                            bool spec_enabled, bool goal_enabled) {
  db->prepare(
        "UPDATE chats SET workspace_mode = $1, team_mode = $2, spec_enabled = $3, "
        "goal_enabled = $4, updated_at = datetime('now') WHERE id = $5")
      .bind_all(workspace_mode, team_mode, spec_enabled, goal_enabled, chat_id)
      .run();
}

void set_chat_goal_objective(ConnectionRef db, std::string_view chat_id,
                             std::string_view objective) {
  db->prepare("UPDATE chats SET goal_objective = $1 WHERE id = $2")
      .bind_all(objective, chat_id)
      .run();
}

}  // namespace quenlow::db::queries
