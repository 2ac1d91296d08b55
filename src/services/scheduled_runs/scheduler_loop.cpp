/*
 * Runs due tasks one after another on the calling thread and sleeps between passes. A pass answers
 * the earliest next run it met, wait_before_next_pass turns that into a sleep, and a change
 * signalled through the shared SchedulerState cuts the sleep short. Since a turn blocks the pass,
 * a long run delays the tasks behind it.
 */
#include "services/scheduled_runs/scheduler_loop.h"

#include <algorithm>
#include <utility>

#include "services/scheduled_runs/scheduled_run.h"
#include "services/scheduler/next_run.h"
#include "services/scheduler/task_store.h"
#include "support/log/logger.h"
#include "support/time/rfc3339.h"

namespace quenlow::services::scheduler {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

constexpr std::string_view kLoopLogTarget = "quenlow::services::scheduler";

void keep_earliest(std::optional<TimePoint>& earliest, const std::optional<std::string>& stamp) {
  if (!stamp) return;
  // A stamp that does not parse leaves `earliest` as it was.
  const auto instant = timefmt::parse_rfc3339(*stamp);
  if (instant && (!earliest || *instant < *earliest)) earliest = instant;
}

// One pass; a failed one is logged and leaves no next run. (Returned, not assigned to a local
// set before the try: GCC 12's ThreadSanitizer build dropped that local's initialisation on
// the path of the exception.)
std::optional<TimePoint> logged_tick(SchedulerLoop& loop, const runtime::CancellationToken& stop) {
  try {
    return loop.tick(stop);
  } catch (const std::exception& error) {
    log::logger(kLoopLogTarget)->warn("scheduler tick failed: {}", error.what());
    // With no next run known, the loop waits the full kLongestWait before it tries again, unless a
    // change wakes it.
    return std::nullopt;
  }
}

}  // namespace

std::chrono::milliseconds wait_before_next_pass(const std::optional<TimePoint>& next_due,
                                                TimePoint now) {
  constexpr std::chrono::milliseconds kLongest = kLongestWait;
  if (!next_due) return kLongest;
  if (*next_due <= now) return std::chrono::milliseconds::zero();
  // Rounding up avoids waking just before the due instant: 1.2 ms left gives 2 ms, while 0.4 ms
  // cut down to zero would start passes back to back. With 45 s left the cap makes it 30 s.
  const auto until = std::chrono::ceil<std::chrono::milliseconds>(*next_due - now);
  return std::min(until, kLongest);
}

SchedulerLoop::SchedulerLoop(db::Pool pool, std::shared_ptr<SchedulerState> state,
                             std::shared_ptr<const AgentTurnRunner> runner,
                             std::shared_ptr<const MachineTime> time)
    : pool_(std::move(pool)),
      state_(std::move(state)),
      runner_(std::move(runner)),
      time_(std::move(time)) {}

std::optional<TimePoint> SchedulerLoop::tick(const runtime::CancellationToken& stop) {
  const RunContext context{pool_, *runner_, *time_};
  std::optional<TimePoint> earliest;
  for (db::ScheduledTask& task : load_scheduled_tasks(pool_)) {
    if (stop.is_cancelled()) break;
    if (!task.enabled) continue;
    if (!task.next_run) {
      task.next_run = next_run_for_task(task, *time_);
      // Written even when none was computed; such a task is then skipped and computed again in the
      // next pass.
      set_task_next_run(pool_, task.id, task.next_run);
      if (!task.next_run) continue;
    }
    const auto due = timefmt::parse_rfc3339(*task.next_run);
    if (!due) continue;
    if (time_->now() < *due) {
      keep_earliest(earliest, task.next_run);
      continue;
    }
    // Lives until the end of this iteration, so the claim covers both the run and the recording of
    // its outcome.
    const auto claim = RunClaim::try_take(*state_, task.id);
    if (!claim) continue;
    log::logger(kLoopLogTarget)->info("running scheduled task {} ({})", task.id, task.name);
    const RunOutcome outcome = run_claimed_task(context, task, *claim);
    if (outcome.error) {
      log::logger(kLoopLogTarget)->error("scheduled task {} failed: {}", task.id, *outcome.error);
    }
    keep_earliest(earliest, outcome.next_run);
  }
  return earliest;
}

void SchedulerLoop::run(const runtime::CancellationToken& stop, const PassObserver& observer) {
  log::logger(kLoopLogTarget)->info("Scheduler loop started");
  auto changes = state_->changes();
  while (!stop.is_cancelled()) {
    // Changes from here on, during the pass included, end the sleep that follows it.
    changes.get_and_update();
    const std::optional<TimePoint> next_due = logged_tick(*this, stop);
    // The clock is read after the pass because its runs may have outlasted `next_due`; the wait is
    // then zero and the next pass follows at once.
    const auto wait = wait_before_next_pass(next_due, time_->now());
    if (observer) observer(wait);
    if (wait > std::chrono::milliseconds::zero()) {
      changes.changed_until(std::chrono::steady_clock::now() + wait, stop);
    }
  }
}

}  // namespace quenlow::services::scheduler
