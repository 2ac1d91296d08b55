/*
 * Answers the panels' questions about one chat: its to-dos, agent references, artifacts and quest
 * settings. The list commands each fetch rows and pass them to a converter that needs no database,
 * so the converters can also serve rows obtained elsewhere. Artifacts need a base folder as well,
 * which is worked out from the chat row.
 */
#include "commands/chat_state.h"

#include "commands/chat_parts.h"
#include "commands/command_error.h"
#include "commands/stored_fallbacks.h"
#include "db/pool.h"
#include "db/queries.h"
#include "services/agent/tool_turn/workspace_paths.h"
#include "support/json/lookup.h"
#include "support/log/logger.h"

namespace quenlow::commands::chat {
namespace {

// A null depends_on is read as the text "[]", so the converter gets a JSON text for it and answers
// an empty array.
constexpr std::string_view kListTodos =
    "SELECT id, content, status, COALESCE(depends_on, '[]') FROM todos WHERE chat_id = $1 "
    "ORDER BY rowid ASC";

// The folder relative artifact paths of the chat are shown against (chat_folder); a chat that
// cannot be read counts as one without a folder of its own.
std::filesystem::path artifact_base(db::Pool& pool, const std::string& chat_id) {
  std::optional<db::Chat> chat;
  // A failed read is logged and leaves `chat` empty, so the artifacts can still be listed against
  // the fallback folder.
  try {
    chat = db::queries::get_chat(pool, chat_id);
  } catch (const std::exception& error) {
    log::logger("quenlow::commands::chat")
        ->warn("chat {} not read, its artifacts shown against the workspace: {}", chat_id,
               error.what());
  }
  return chat_folder(pool, chat);
}

}  // namespace

// The error_code overload reports failure without a filesystem exception.
std::filesystem::path current_dir_or_empty() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : dir;
}

std::vector<TodoItem> todos_to_json(std::span<const db::Todo> rows) {
  std::vector<TodoItem> items;
  items.reserve(rows.size());
  for (const db::Todo& row : rows) {
    // Only well-formedness is checked: the text ["a"] becomes an array, broken text becomes [],
    // and a lone 3 is passed on as the number 3.
    std::optional<json::Value> depends_on = try_parse_json(row.depends_on);
    items.push_back({row.content, depends_on ? std::move(*depends_on) : json::Value::array(),
                     row.id, row.status});
  }
  return items;
}

std::vector<records::AgentRefItem> agent_refs_to_json(std::span<const db::AgentRef> rows) {
  std::vector<records::AgentRefItem> items;
  items.reserve(rows.size());
  for (const db::AgentRef& row : rows) items.push_back({row.kind, row.name});
  return items;
}

std::vector<records::ArtifactItem> artifacts_to_json(std::span<const db::Artifact> rows,
                                                     const std::filesystem::path& base) {
  std::vector<records::ArtifactItem> items;
  items.reserve(rows.size());
  for (const db::Artifact& row : rows) {
    // Carries both the resolved path and the path as stored; only the first depends on `base`.
    items.push_back({services::agent::resolve_against_workspace(row.path, base), row.id, row.kind,
                     row.path, row.tool_name});
  }
  return items;
}

TodoList get_todos(db::Pool& pool, const ChatIdArgs& args) {
  db::ConnectionRef db(pool);
  // A chat id that matches no to-do gives an empty list, not the kChatNotFound failure.
  const std::vector<db::Todo> rows =
      db->prepare(kListTodos).bind("$1", args.chat_id).fetch_all(db::Todo::from_row);
  return {args.chat_id, todos_to_json(rows)};
}

AgentRefList get_agent_refs(db::Pool& pool, const ChatIdArgs& args) {
  const std::vector<db::AgentRef> rows = db::queries::list_agent_refs(pool, args.chat_id);
  return {args.chat_id, agent_refs_to_json(rows)};
}

ArtifactList get_artifacts(db::Pool& pool, const ChatIdArgs& args) {
  const std::vector<db::Artifact> rows = db::queries::list_artifacts(pool, args.chat_id);
  // Here the list comes before the chat id, the reverse of the two answers above.
  return {artifacts_to_json(rows, artifact_base(pool, args.chat_id)), args.chat_id};
}

// An unknown id is a failure here, since the state is read from the chat row itself.
QuestState get_quest_state(db::Pool& pool, const ChatIdArgs& args) {
  std::optional<db::Chat> chat = db::queries::get_chat(pool, args.chat_id);
  if (!chat) throw CommandError(kChatNotFound);
  QuestState state;
  state.chat_id = args.chat_id;
  // Unset columns get display defaults. confirm_plan falls back to "quest" for the same unset
  // workspace_mode, so a change here does not carry over to it.
  state.workspace_mode = chat->workspace_mode.value_or("chat");
  state.team_mode = chat->team_mode.value_or("agent");
  state.spec_enabled = chat->spec_enabled.value_or(false);
  state.goal_enabled = chat->goal_enabled.value_or(false);
  state.goal_objective = chat->goal_objective;
  state.plan_status = chat->plan_status.value_or("none");
  // A stored plan without a "content" string shows as no plan, whereas confirm_plan then uses the
  // stored text itself.
  state.plan = chat->plan_json ? stored_plan_text(*chat->plan_json) : std::nullopt;
  return state;
}

}  // namespace quenlow::commands::chat
