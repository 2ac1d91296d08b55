// One run of a scheduled task, as the scheduler loop and run-now carry it out: the run itself in
// a new chat (execute_scheduled_task), then its outcome on the task's row (record_scheduled_run).
// Log records go to quenlow::services::scheduler. Any thread; blocking for the whole agent run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "db/scheduled_task.h"
#include "services/scheduled_runs/agent_turn.h"
#include "services/scheduler/machine_time.h"
#include "services/scheduler/scheduler_state.h"
#include "support/json/value.h"

namespace quenlow::services::scheduler {

// The model of a run whose payload names none.
inline constexpr std::string_view kDefaultRunModel = "deepseek-v4-flash";
// The title of a run's chat when the task's name is blank.
inline constexpr std::string_view kFallbackChatTitle = "定时任务";

// What a run uses besides its task. The references must outlive the run.
struct RunContext {
  const db::Pool& pool;
  const AgentTurnRunner& runner;
  const MachineTime& time;
};

// True when the schedule is of kind "at" (an object whose "kind" is "at", or the array form
// whose first element is "at"): such a task is switched off by its run.
bool is_at_schedule(const json::Value& schedule);

// Runs `task` once: a new chat named after the task and linked to it, then one agent turn with
// the payload's mentions and message, its model (or kDefaultRunModel), its working folder (or
// the process's) and BypassPermissions. Answers the chat's id once the turn has ended. Throws
// Error with the run's text: "定时任务没有提示词" (blank message, nothing created),
// "创建会话失败: {}", "关联定时任务失败: {}", or the turn's own error text (also when the
// runner throws). A chat once created stays.
std::string execute_scheduled_task(const RunContext& context, const db::ScheduledTask& task);

// Writes the outcome of a run of `task` as loaded: `last_run` now, `next_run` computed from it,
// `chat_id` the run's chat (after a failure: the task's earlier one). A task with
// delete_after_run is deleted instead; an "at" task is also switched off. A failure is logged
// as WARN "failed to update task {} after run: {}" and not returned. Answers the next run that
// the row now holds, none when it holds none or nothing was written.
std::optional<std::string> record_scheduled_run(const db::Pool& pool, const db::ScheduledTask& task,
                                                const std::optional<std::string>& chat_id,
                                                const MachineTime& time);

struct RunOutcome {
  std::optional<std::string> chat_id;   // the new chat, after a successful run
  std::optional<std::string> error;     // the run's error text, after a failed one
  std::optional<std::string> next_run;  // what record_scheduled_run answered
};

// execute_scheduled_task, then record_scheduled_run whatever the run ended with. The caller holds
// the task's claim (released by its own scope).
RunOutcome run_claimed_task(const RunContext& context, const db::ScheduledTask& task,
                            const RunClaim& claim);

}  // namespace quenlow::services::scheduler
