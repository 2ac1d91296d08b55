/*
 * Keeps the scheduled-task table and runs single tasks on demand. Creating and updating turn the
 * schedule and payload into a TaskDefinition, the form the task store takes. Each change is stored
 * first and notify_changed called after it, so the scheduler loop wakes to the new rows. A run by
 * hand shares the SchedulerState with the loop and must claim its task there before running it.
 */
#include "commands/scheduler.h"

#include <string>
#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "services/scheduled_runs/scheduled_run.h"
#include "services/scheduled_runs/scheduler_app.h"
#include "services/scheduler/next_run.h"
#include "services/scheduler/scheduler_state.h"
#include "services/scheduler/task_store.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/uuid/uuid.h"

namespace quenlow::commands::scheduler {
namespace {

namespace sched = services::scheduler;

// The member `key` of an object when it is a string, else the empty text.
std::string string_member(const json::Value& value, const char* key) {
  // A schedule or payload may be any JSON value, null included, so the type is tested before the
  // lookup.
  if (!value.is_object()) return {};
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Derives the stored columns from the raw JSON. A schedule of {"expr": 5} gives an empty cron
// text, because 5 is not a string, while the dumped schedule still keeps the 5. The next run is
// computed from the whole schedule value and the last run, not from the cron text.
sched::TaskDefinition definition(const std::string& name, const json::Value& schedule,
                                 const json::Value& payload,
                                 const std::optional<std::string>& last_run) {
  return sched::TaskDefinition{name,
                               string_member(schedule, "expr"),
                               string_member(payload, "message"),
                               json::dump(schedule),
                               json::dump(payload),
                               sched::compute_next_run(schedule, last_run)};
}

// Logs the failure of a run-now call and hands its text on.
[[noreturn]] void fail_run_now(const std::string& task_id, const std::string& text) {
  log::logger("quenlow::commands::scheduler")
      ->warn("run scheduled task {} failed: {}", task_id, text);
  // Always throws, which lets callers go on as if the failed case were excluded.
  throw sched::Error(text);
}

}  // namespace

std::vector<db::ScheduledTask> list_scheduled_tasks(db::Pool& pool) {
  return sched::load_scheduled_tasks(pool);
}

db::ScheduledTask create_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const CreateScheduledTaskArgs& args) {
  const std::string id = uuid::new_v4();
  // A new task has never run, so the next run is computed without a last run.
  const sched::TaskDefinition task = definition(args.name, args.schedule, args.payload, {});
  sched::insert_task(pool, id, task);
  scheduler.notify_changed();
  // The answer is put together from the values just stored, without reading the row back; members
  // not set here keep their defaults.
  db::ScheduledTask created;
  created.id = id;
  created.name = args.name;
  created.cron = task.cron;
  created.prompt = task.prompt;
  created.schedule = args.schedule;
  created.payload = args.payload;
  created.enabled = true;
  created.next_run = task.next_run;
  return created;
}

db::ScheduledTask update_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const UpdateScheduledTaskArgs& args) {
  // The last run is not part of the arguments, so it is read from the table to let the new
  // schedule continue from it.
  const auto last_run = sched::read_task_last_run(pool, args.id);
  const sched::TaskDefinition task = definition(args.name, args.schedule, args.payload, last_run);
  // Zero changed rows means the id is unknown; the throw comes before the loop is woken, as
  // nothing has changed.
  if (sched::update_task(pool, args.id, task) == 0) throw sched::Error("定时任务不存在");
  scheduler.notify_changed();
  return sched::get_scheduled_task(pool, args.id);
}

db::ScheduledTask toggle_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const ToggleScheduledTaskArgs& args) {
  db::ScheduledTask task = sched::get_scheduled_task(pool, args.id);
  // Recomputed because the stored next run may date from before the task was switched off. When
  // switching off, the value just read is written back unchanged.
  if (args.enabled) task.next_run = sched::compute_next_run(task.schedule, task.last_run);
  task.enabled = args.enabled;
  sched::set_task_enabled(pool, args.id, task.enabled, task.next_run);
  scheduler.notify_changed();
  return task;
}

void delete_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                           const ScheduledTaskIdArgs& args) {
  sched::delete_task(pool, args.id);
  scheduler.notify_changed();
}

std::string run_scheduled_task_now(core::App& app, db::Pool& pool, SchedulerState& scheduler,
                                   const ScheduledTaskIdArgs& args) {
  db::ScheduledTask task;
  try {
    // Caught only to log the failure with the task id; the caller gets the same text.
    task = sched::get_scheduled_task(pool, args.id);
  } catch (const std::exception& error) {
    fail_run_now(args.id, error.what());
  }
  // Declared outside the block so that the outcome survives it, while the claim ends with the
  // block, before the loop is woken.
  sched::RunOutcome outcome;
  {
    // A task already being run, by the loop or by another call, yields no claim, so two runs of
    // one task never overlap.
    const auto claim = sched::RunClaim::try_take(scheduler, task.id);
    if (!claim) fail_run_now(args.id, "该任务正在执行中");
    const auto runner = sched::turn_runner(app, pool);
    const sched::SystemTime time;
    outcome = sched::run_claimed_task({pool, *runner, time}, task, *claim);
  }
  // The loop skipped the task while it ran; its next run has moved on since.
  scheduler.notify_changed();
  // Tested only after the loop was woken, since a failed run is recorded too. The chat id is read
  // without a check and relies on a run without an error having one.
  if (outcome.error) fail_run_now(args.id, *outcome.error);
  return *outcome.chat_id;
}

constexpr core::CommandSpec kCommands[] = {
    core::command<&list_scheduled_tasks>("list_scheduled_tasks", core::kRead),
    core::command<&create_scheduled_task>("create_scheduled_task", core::kAsync),
    core::command<&update_scheduled_task>("update_scheduled_task", core::kAsync),
    core::command<&toggle_scheduled_task>("toggle_scheduled_task", core::kAsync),
    core::command<&delete_scheduled_task>("delete_scheduled_task", core::kAsync),
    core::command<&run_scheduled_task_now>("run_scheduled_task_now", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::scheduler
