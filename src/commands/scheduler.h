// The scheduled-task commands: the five that keep the table (they only store; each wakes the
// scheduler loop) and run-now, which runs one task at once as the loop would.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "core/command_spec.h"
#include "db/scheduled_task.h"
#include "support/json/record.h"
#include "support/json/value.h"

namespace quenlow::core {
class App;
}

namespace quenlow::db {
class Pool;
}

namespace quenlow::services::scheduler {
class SchedulerState;
}

namespace quenlow::commands::scheduler {

using services::scheduler::SchedulerState;

// `schedule` and `payload` are judged by the body, null included.
struct CreateScheduledTaskArgs {
  std::string name;
  json::Value schedule;
  json::Value payload;

  static constexpr auto json_record() {
    return json::record("CreateScheduledTaskArgs",
                        json::field("name", &CreateScheduledTaskArgs::name),
                        json::field("schedule", &CreateScheduledTaskArgs::schedule),
                        json::field("payload", &CreateScheduledTaskArgs::payload));
  }
};

struct UpdateScheduledTaskArgs {
  std::string id;
  std::string name;
  json::Value schedule;
  json::Value payload;

  static constexpr auto json_record() {
    return json::record("UpdateScheduledTaskArgs", json::field("id", &UpdateScheduledTaskArgs::id),
                        json::field("name", &UpdateScheduledTaskArgs::name),
                        json::field("schedule", &UpdateScheduledTaskArgs::schedule),
                        json::field("payload", &UpdateScheduledTaskArgs::payload));
  }
};

struct ToggleScheduledTaskArgs {
  std::string id;
  bool enabled = false;

  static constexpr auto json_record() {
    return json::record("ToggleScheduledTaskArgs", json::field("id", &ToggleScheduledTaskArgs::id),
                        json::field("enabled", &ToggleScheduledTaskArgs::enabled));
  }
};

struct ScheduledTaskIdArgs {
  std::string id;

  static constexpr auto json_record() {
    return json::record("ScheduledTaskIdArgs", json::field("id", &ScheduledTaskIdArgs::id));
  }
};

// Every task, newest first.
std::vector<db::ScheduledTask> list_scheduled_tasks(db::Pool& pool);
// A new enabled task with a new id and its next run; the schedule and payload are stored as
// received, readable or not.
db::ScheduledTask create_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const CreateScheduledTaskArgs& args);
// Replaces name, schedule and payload and recomputes the next run from the stored last run;
// "定时任务不存在" when no row has the id.
db::ScheduledTask update_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const UpdateScheduledTaskArgs& args);
// Stores the flag; switching on recomputes the next run, switching off keeps it.
// "定时任务不存在" when no row has the id.
db::ScheduledTask toggle_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                                        const ToggleScheduledTaskArgs& args);
// Deletes the row (an unknown id is no error); chats of earlier runs stay.
void delete_scheduled_task(db::Pool& pool, SchedulerState& scheduler,
                           const ScheduledTaskIdArgs& args);
// Runs the task now, enabled or not, and records the run; answers the new chat's id once the
// run has ended. "定时任务不存在", "该任务正在执行中" while it runs, or the run's error text
// (the run is recorded all the same).
std::string run_scheduled_task_now(core::App& app, db::Pool& pool, SchedulerState& scheduler,
                                   const ScheduledTaskIdArgs& args);

// The area's rows.
std::span<const core::CommandSpec> command_table();

}  // namespace quenlow::commands::scheduler
