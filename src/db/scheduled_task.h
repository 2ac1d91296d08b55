// `ScheduledTask`: one row of `scheduled_tasks`, read by position (the scheduler's statement
// selects the eleven columns in field order). `schedule` and `payload` are nested JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/row.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::db {

struct ScheduledTask {
  std::string id;
  std::optional<std::string> chat_id;
  std::string name;
  std::string cron;      // legacy form
  std::string prompt;    // legacy form
  json::Value schedule;  // null when the stored text is not JSON
  json::Value payload;   // null when the stored text is not JSON
  bool enabled = false;
  bool delete_after_run = false;
  std::optional<std::string> last_run;
  std::optional<std::string> next_run;

  // Reads positions 0 to 10 strictly, then parses `schedule` and `payload`. Throws db::Error.
  static ScheduledTask from_row(const Row& row);
  void serialize(std::string& out) const;
  std::string to_json_text() const;

  static constexpr auto json_record() {
    using json::field;
    using T = ScheduledTask;
    return json::record("ScheduledTask", field("id", &T::id), field("chat_id", &T::chat_id),
                        field("name", &T::name), field("cron", &T::cron),
                        field("prompt", &T::prompt), field("schedule", &T::schedule),
                        field("payload", &T::payload), field("enabled", &T::enabled),
                        field("delete_after_run", &T::delete_after_run),
                        field("last_run", &T::last_run), field("next_run", &T::next_run));
  }
};

inline ScheduledTask map_scheduled_task_row(const Row& row) {
  return ScheduledTask::from_row(row);
}

}  // namespace quenlow::db
