#include "commands/scheduler.h"

#include <string>
#include <vector>

#include "core/command.h"
#include "db/pool.h"
#include "db/scheduled_task.h"
#include "services/scheduler/scheduler_state.h"

namespace quenlow::commands::scheduler {

constexpr core::CommandSpec kCommands[] = {
    core::planned<std::vector<db::ScheduledTask>(db::Pool&)>("list_scheduled_tasks", core::kAsync),
    core::planned<db::ScheduledTask(db::Pool&, const CreateScheduledTaskArgs&)>(
        "create_scheduled_task", core::kAsync),
    core::planned<db::ScheduledTask(db::Pool&, const UpdateScheduledTaskArgs&)>(
        "update_scheduled_task", core::kAsync),
    core::planned<db::ScheduledTask(db::Pool&, const ToggleScheduledTaskArgs&)>(
        "toggle_scheduled_task", core::kAsync),
    core::planned<void(db::Pool&, const ScheduledTaskIdArgs&)>("delete_scheduled_task",
                                                               core::kAsync),
    core::planned<std::string(core::App&, db::Pool&, services::scheduler::SchedulerState&,
                              const ScheduledTaskIdArgs&)>("run_scheduled_task_now", core::kAsync),
};

std::span<const core::CommandSpec> command_table() {
  return kCommands;
}

}  // namespace quenlow::commands::scheduler
