// The scheduler loop: passes over the table that run every enabled task whose next run has come,
// one after another, each through run_claimed_task. Between passes it sleeps until the earliest
// next run it knows of, at most kLongestWait, and wakes at once when SchedulerState says that
// the tasks changed. Log records go to quenlow::services::scheduler.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "db/pool.h"
#include "services/scheduled_runs/agent_turn.h"
#include "services/scheduler/machine_time.h"
#include "services/scheduler/scheduler_state.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::scheduler {

// The longest sleep between two passes, so a changed clock or zone is seen within it.
inline constexpr std::chrono::seconds kLongestWait{30};

// The sleep after a pass that found `next_due` as the earliest next run (none: none known), at
// `now`: the time until then rounded up to whole milliseconds, between zero and kLongestWait.
std::chrono::milliseconds wait_before_next_pass(
    const std::optional<std::chrono::system_clock::time_point>& next_due,
    std::chrono::system_clock::time_point now);

class SchedulerLoop {
 public:
  SchedulerLoop(db::Pool pool, std::shared_ptr<SchedulerState> state,
                std::shared_ptr<const AgentTurnRunner> runner,
                std::shared_ptr<const MachineTime> time);

  // One pass over the tasks as loaded at its start, newest first: an enabled task without a
  // next run gets one written (and runs in this pass when it is already due); a due task that
  // no one else runs is claimed, run and recorded before the next is looked at. Tasks are no
  // longer taken once `stop` is cancelled. Answers the earliest next run among the tasks it left
  // waiting and those it ran (none when none); the tasks it found claimed by run-now count for
  // nothing, since run-now signals the end of its run. Throws db::Error when the tasks cannot be
  // loaded or a next run cannot be written.
  std::optional<std::chrono::system_clock::time_point> tick(const runtime::CancellationToken& stop);

  // Called after each pass with the sleep that follows it (tests wait on it).
  using PassObserver = std::function<void(std::chrono::milliseconds wait)>;

  // Logs "Scheduler loop started", then passes and sleeps until `stop` is cancelled; a failed
  // pass is logged as WARN "scheduler tick failed: {}". Blocks its thread.
  void run(const runtime::CancellationToken& stop, const PassObserver& observer = {});

 private:
  db::Pool pool_;
  std::shared_ptr<SchedulerState> state_;
  std::shared_ptr<const AgentTurnRunner> runner_;
  std::shared_ptr<const MachineTime> time_;
};

}  // namespace quenlow::services::scheduler
