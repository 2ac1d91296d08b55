// `Chat`: one row of `chats`, read by column name (read_row) and written to the front end as
// JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/row_record.h"
#include "support/json/record.h"

namespace quenlow::db {

struct Chat {
  std::string id;
  std::string title;
  std::string mode;
  std::optional<std::string> model;
  std::optional<std::string> agent_id;  // lenient: none when the statement lacks the column
  bool pinned = false;
  bool archived = false;
  std::optional<std::string> group_name;
  // Lenient from here to task_id.
  std::optional<std::string> workspace_mode;
  std::optional<std::string> team_mode;
  std::optional<bool> spec_enabled;
  std::optional<bool> goal_enabled;
  std::optional<std::string> goal_objective;
  std::optional<std::string> plan_json;  // the plan's JSON text, written as a string
  std::optional<std::string> plan_status;
  std::optional<std::string> context_summary;
  std::optional<std::int64_t> summary_seq;  // -1 while the chat has no summary
  std::optional<std::string> work_dir;
  std::optional<std::string> task_id;
  std::string created_at;
  std::string updated_at;

  // Appends the compact JSON object.
  void serialize(std::string& out) const;
  std::string to_json_text() const;

  static constexpr auto json_record() {
    using json::field;
    return json::record(
        "Chat", field("id", &Chat::id), field("title", &Chat::title), field("mode", &Chat::mode),
        field("model", &Chat::model), field("agent_id", &Chat::agent_id, kMayLackColumn),
        field("pinned", &Chat::pinned), field("archived", &Chat::archived),
        field("group_name", &Chat::group_name),
        field("workspace_mode", &Chat::workspace_mode, kMayLackColumn),
        field("team_mode", &Chat::team_mode, kMayLackColumn),
        field("spec_enabled", &Chat::spec_enabled, kMayLackColumn),
        field("goal_enabled", &Chat::goal_enabled, kMayLackColumn),
        field("goal_objective", &Chat::goal_objective, kMayLackColumn),
        field("plan_json", &Chat::plan_json, kMayLackColumn),
        field("plan_status", &Chat::plan_status, kMayLackColumn),
        field("context_summary", &Chat::context_summary, kMayLackColumn),
        field("summary_seq", &Chat::summary_seq, kMayLackColumn),
        field("work_dir", &Chat::work_dir, kMayLackColumn),
        field("task_id", &Chat::task_id, kMayLackColumn), field("created_at", &Chat::created_at),
        field("updated_at", &Chat::updated_at));
  }
};

}  // namespace quenlow::db
