#include "commands/scheduler.h"

#include <string>
#include <vector>

#include "app/command/command.h"
#include "app/state/scheduler_state.h"
#include "db/pool.h"
#include "db/scheduled_task.h"

namespace quenlow::commands::scheduler {

constexpr app::CommandSpec kCommands[] = {
    app::planned<std::vector<db::ScheduledTask>(db::Pool&)>("list_scheduled_tasks", app::kAsync),
    app::planned<db::ScheduledTask(db::Pool&, const CreateScheduledTaskArgs&)>(
        "create_scheduled_task", app::kAsync),
    app::planned<db::ScheduledTask(db::Pool&, const UpdateScheduledTaskArgs&)>(
        "update_scheduled_task", app::kAsync),
    app::planned<db::ScheduledTask(db::Pool&, const ToggleScheduledTaskArgs&)>(
        "toggle_scheduled_task", app::kAsync),
    app::planned<void(db::Pool&, const ScheduledTaskIdArgs&)>("delete_scheduled_task", app::kAsync),
    app::planned<std::string(app::App&, db::Pool&, app::SchedulerState&,
                             const ScheduledTaskIdArgs&)>("run_scheduled_task_now", app::kAsync),
};

std::span<const app::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::scheduler
