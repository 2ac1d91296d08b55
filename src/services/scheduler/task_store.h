// The two shared reads of `scheduled_tasks`: every task (newest first) and one task by id. A
// database failure throws db::Error with SQLite's text; any thread.
#pragma once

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

}  // namespace quenlow::services::scheduler
