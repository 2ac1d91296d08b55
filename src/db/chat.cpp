#include "db/chat.h"

#include "db/decode.h"
#include "support/json/io.h"

namespace quenlow::db {

Chat Chat::from_row(const Row& row) {
  // Positions are hints for the usual select order; lookup is by name.
  Chat chat;
  chat.id = get<std::string>(row, "id", 0);
  chat.title = get<std::string>(row, "title", 1);
  chat.mode = get<std::string>(row, "mode", 2);
  chat.model = get<std::optional<std::string>>(row, "model", 3);
  chat.agent_id = get_lenient<std::string>(row, "agent_id", 4);
  chat.pinned = get<bool>(row, "pinned", 5);
  chat.archived = get<bool>(row, "archived", 6);
  chat.group_name = get<std::optional<std::string>>(row, "group_name", 7);
  chat.workspace_mode = get_lenient<std::string>(row, "workspace_mode", 8);
  chat.team_mode = get_lenient<std::string>(row, "team_mode", 9);
  chat.spec_enabled = get_lenient<bool>(row, "spec_enabled", 10);
  chat.goal_enabled = get_lenient<bool>(row, "goal_enabled", 11);
  chat.goal_objective = get_lenient<std::string>(row, "goal_objective", 12);
  chat.plan_json = get_lenient<std::string>(row, "plan_json", 13);
  chat.plan_status = get_lenient<std::string>(row, "plan_status", 14);
  chat.context_summary = get_lenient<std::string>(row, "context_summary", 15);
  chat.summary_seq = get_lenient<std::int64_t>(row, "summary_seq", 16);
  chat.work_dir = get_lenient<std::string>(row, "work_dir", 17);
  chat.task_id = get_lenient<std::string>(row, "task_id", 18);
  chat.created_at = get<std::string>(row, "created_at", 19);
  chat.updated_at = get<std::string>(row, "updated_at", 20);
  return chat;
}

void Chat::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Chat::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
