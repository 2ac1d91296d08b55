#include "services/scheduler/task_store.h"

namespace quenlow::services::scheduler {
namespace {

constexpr std::string_view kLoadTasks =
    "SELECT id, chat_id, name, cron, prompt, schedule, payload, enabled, delete_after_run, "
    "last_run, next_run\n         FROM scheduled_tasks ORDER BY rowid DESC";
constexpr std::string_view kGetTask =
    "SELECT id, chat_id, name, cron, prompt, schedule, payload, enabled, delete_after_run, "
    "last_run, next_run\n         FROM scheduled_tasks WHERE id = $1";

}  // namespace

std::vector<db::ScheduledTask> load_scheduled_tasks(db::ConnectionRef db) {
  return db->prepare(kLoadTasks).fetch_all(db::map_scheduled_task_row);
}

db::ScheduledTask get_scheduled_task(db::ConnectionRef db, std::string_view task_id) {
  auto task = db->prepare(kGetTask).bind("$1", task_id).fetch_optional(db::map_scheduled_task_row);
  if (!task) throw Error("定时任务不存在");
  return std::move(*task);
}

}  // namespace quenlow::services::scheduler
