// The statements on `scheduled_tasks` (and the one on `chats` that links a run's chat to its
// task): the shared reads, every task (newest first) and one task by id, and the scheduler's
// writes. A database failure throws db::Error with SQLite's text; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/scheduled_task.h"

namespace quenlow::services::scheduler {

// A failure of the scheduler whose text callers answer unchanged.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// Every task, most recently inserted first.
std::vector<db::ScheduledTask> load_scheduled_tasks(db::ConnectionRef db);
// The task of `task_id`; throws Error("定时任务不存在") when no row has it.
db::ScheduledTask get_scheduled_task(db::ConnectionRef db, std::string_view task_id);

// What the task commands write of a task: its name, the schedule and payload as stored JSON
// texts, the copies `cron` and `prompt` taken from them, and the next run.
struct TaskDefinition {
  std::string name;
  std::string cron;
  std::string prompt;
  std::string schedule_text;
  std::string payload_text;
  std::optional<std::string> next_run;
};

// A new row: enabled, not deleted after its run, no chat and no last run.
void insert_task(db::ConnectionRef db, std::string_view task_id, const TaskDefinition& task);
// Rewrites name, cron, prompt, schedule, payload and next run; the other columns stay. Answers
// the number of rows changed (0 when no row has the id).
std::int64_t update_task(db::ConnectionRef db, std::string_view task_id,
                         const TaskDefinition& task);
// The stored last run; none when no row has the id or its last run is NULL.
std::optional<std::string> read_task_last_run(db::ConnectionRef db, std::string_view task_id);
void set_task_enabled(db::ConnectionRef db, std::string_view task_id, bool enabled,
                      const std::optional<std::string>& next_run);
void set_task_next_run(db::ConnectionRef db, std::string_view task_id,
                       const std::optional<std::string>& next_run);
// No error when no row has the id.
void delete_task(db::ConnectionRef db, std::string_view task_id);

// The outcome of a run on its row: last run, next run and chat; `disable` also switches the
// task off. Writes by id only, so a task deleted meanwhile is not written again. Answers the
// number of rows changed.
std::int64_t write_task_run(db::ConnectionRef db, std::string_view task_id,
                            std::string_view last_run, const std::optional<std::string>& next_run,
                            const std::optional<std::string>& chat_id, bool disable);

// Sets the chat's `task_id`.
void link_chat_to_task(db::ConnectionRef db, std::string_view chat_id, std::string_view task_id);

}  // namespace quenlow::services::scheduler
