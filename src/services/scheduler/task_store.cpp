/*
 * Holds the SQL for scheduled tasks and thin functions that bind values and run it. Each function
 * issues a single statement on the connection it is given and opens no transaction, so a caller
 * that needs several writes to succeed together must arrange that itself. The next run is stored
 * as passed in, never computed here.
 */
#include "services/scheduler/task_store.h"

#include "db/decode.h"
#include "db/row_record.h"

namespace quenlow::services::scheduler {
namespace {

// This query and kGetTask feed the same db::read_row decoder, so a change to the column list
// belongs in both.
constexpr std::string_view kLoadTasks =
    "SELECT id, chat_id, name, cron, prompt, schedule, payload, enabled, delete_after_run, "
    "last_run, next_run\n         FROM scheduled_tasks ORDER BY rowid DESC";
constexpr std::string_view kGetTask =
    "SELECT id, chat_id, name, cron, prompt, schedule, payload, enabled, delete_after_run, "
    "last_run, next_run\n         FROM scheduled_tasks WHERE id = $1";
// The literals 1 and 0 are enabled and delete_after_run. chat_id and last_run are not named, so
// they take their column defaults.
constexpr std::string_view kInsertTask =
    "INSERT INTO scheduled_tasks (id, name, cron, prompt, schedule, payload, enabled, "
    "delete_after_run, next_run)\n         VALUES ($1, $2, $3, $4, $5, $6, 1, 0, $7)";
// The id is the last parameter here but the first in kInsertTask, so the two bind lists are not
// interchangeable.
constexpr std::string_view kUpdateTask =
    "UPDATE scheduled_tasks SET name = $1, cron = $2, prompt = $3, schedule = $4, payload = $5, "
    "next_run = $6 WHERE id = $7";
constexpr std::string_view kRunUpdate =
    "UPDATE scheduled_tasks SET last_run = $1, next_run = $2, chat_id = $3 WHERE id = $4";
// Takes the same four parameters in the same order as kRunUpdate, which lets write_task_run share
// one bind list between them.
constexpr std::string_view kRunUpdateDisabling =
    "UPDATE scheduled_tasks SET last_run = $1, next_run = $2, chat_id = $3, enabled = 0 "
    "WHERE id = $4";

}  // namespace

std::vector<db::ScheduledTask> load_scheduled_tasks(db::ConnectionRef db) {
  return db->prepare(kLoadTasks).fetch_all(db::read_row<db::ScheduledTask>);
}

db::ScheduledTask get_scheduled_task(db::ConnectionRef db, std::string_view task_id) {
  auto task =
      db->prepare(kGetTask).bind_all(task_id).fetch_optional(db::read_row<db::ScheduledTask>);
  // A missing row is reported as this module's Error, not as a database failure, and its text
  // reaches callers as it stands.
  if (!task) throw Error("定时任务不存在");
  return std::move(*task);
}

void insert_task(db::ConnectionRef db, std::string_view task_id, const TaskDefinition& task) {
  db->prepare(kInsertTask)
      .bind_all(task_id, task.name, task.cron, task.prompt, task.schedule_text, task.payload_text,
                task.next_run)
      .run();
}

std::int64_t update_task(db::ConnectionRef db, std::string_view task_id,
                         const TaskDefinition& task) {
  return db->prepare(kUpdateTask)
      .bind_all(task.name, task.cron, task.prompt, task.schedule_text, task.payload_text,
                task.next_run, task_id)
      .run();
}

// The result is nested: the outer optional is empty when no row matched, the inner one when the
// column is NULL. The return line folds both into an empty value.
std::optional<std::string> read_task_last_run(db::ConnectionRef db, std::string_view task_id) {
  auto last_run = db->prepare("SELECT last_run FROM scheduled_tasks WHERE id = $1")
                      .bind_all(task_id)
                      .fetch_optional([](const db::Row& row) {
                        return db::get_at<std::optional<std::string>>(row, 0);
                      });
  return last_run ? *last_run : std::nullopt;
}

// Writes the switch and the next run in one statement, so no reader sees a task enabled with the
// next run of its earlier state.
void set_task_enabled(db::ConnectionRef db, std::string_view task_id, bool enabled,
                      const std::optional<std::string>& next_run) {
  db->prepare("UPDATE scheduled_tasks SET enabled = $1, next_run = $2 WHERE id = $3")
      .bind_all(enabled, next_run, task_id)
      .run();
}

void set_task_next_run(db::ConnectionRef db, std::string_view task_id,
                       const std::optional<std::string>& next_run) {
  db->prepare("UPDATE scheduled_tasks SET next_run = $1 WHERE id = $2")
      .bind_all(next_run, task_id)
      .run();
}

void delete_task(db::ConnectionRef db, std::string_view task_id) {
  db->prepare("DELETE FROM scheduled_tasks WHERE id = $1").bind_all(task_id).run();
}

// last_run is required, but next_run and chat_id are written even when empty, which replaces the
// values stored before.
std::int64_t write_task_run(db::ConnectionRef db, std::string_view task_id,
                            std::string_view last_run, const std::optional<std::string>& next_run,
                            const std::optional<std::string>& chat_id, bool disable) {
  return db->prepare(disable ? kRunUpdateDisabling : kRunUpdate)
      .bind_all(last_run, next_run, chat_id, task_id)
      .run();
}

void link_chat_to_task(db::ConnectionRef db, std::string_view chat_id, std::string_view task_id) {
  // The bind order is the reverse of the parameters: $1 is the task id that is written, $2 the
  // chat that is looked up.
  db->prepare("UPDATE chats SET task_id = $1 WHERE id = $2").bind_all(task_id, chat_id).run();
}

}  // namespace quenlow::services::scheduler
