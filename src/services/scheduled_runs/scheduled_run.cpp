/*
 * Carries out one claimed task as a new chat with a single agent turn, then updates the task's
 * row. run_claimed_task calls execute_scheduled_task, which reports failure by throwing, and turns
 * an exception into the outcome's error text. record_scheduled_run follows in both cases, so a
 * failed run also moves the schedule on. A failure to record is only logged and does not alter the
 * turn's result.
 */
#include "services/scheduled_runs/scheduled_run.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "db/queries.h"
#include "services/scheduler/next_run.h"
#include "services/scheduler/task_payload.h"
#include "services/scheduler/task_store.h"
#include "support/log/logger.h"
#include "support/text/trim.h"
#include "support/time/rfc3339.h"

namespace quenlow::services::scheduler {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::scheduler";

// An empty folder in the payload counts as none. The error_code form of current_path does not
// throw for a missing current folder; the result is then an empty path.
std::filesystem::path run_work_dir(const TaskPayload& payload) {
  if (payload.work_dir && !payload.work_dir->empty()) return *payload.work_dir;
  std::error_code error;
  auto current = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : current;
}

std::string chat_title(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  return std::string(trimmed.empty() ? kFallbackChatTitle : trimmed);
}

// The turn's error text; an exception the runner throws counts as one.
std::optional<std::string> run_turn(const AgentTurnRunner& runner, const AgentTurn& turn) {
  try {
    return runner.run(turn);
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown error");
  }
}

}  // namespace

// Accepts two shapes, {"kind":"at", ...} and ["at", ...]; anything else is false. The type tests
// must precede get_ref, which throws on a value of another type, and the empty test must precede
// front().
bool is_at_schedule(const json::Value& schedule) {
  if (schedule.is_object()) {
    const auto kind = schedule.find("kind");
    return kind != schedule.end() && kind->is_string() &&
           kind->get_ref<const std::string&>() == "at";
  }
  return schedule.is_array() && !schedule.empty() && schedule.front().is_string() &&
         schedule.front().get_ref<const std::string&>() == "at";
}

std::string execute_scheduled_task(const RunContext& context, const db::ScheduledTask& task) {
  const TaskPayload payload = read_task_payload(task.payload);
  // Checked before the chat is created, so a task without a prompt leaves no empty chat behind.
  if (text::trim(payload.message).empty()) throw Error("定时任务没有提示词");
  const std::string model =
      payload.model && !payload.model->empty() ? *payload.model : std::string(kDefaultRunModel);
  const std::filesystem::path work_dir = run_work_dir(payload);

  std::string chat_id;
  try {
    chat_id = db::queries::create_chat(context.pool, model, std::nullopt, std::nullopt).id;
  } catch (const std::exception& error) {
    throw Error(std::string("创建会话失败: ") + error.what());
  }
  try {
    link_chat_to_task(context.pool, chat_id, task.id);
  } catch (const std::exception& error) {
    throw Error(std::string("关联定时任务失败: ") + error.what());
  }
  try {
    // Creating and linking the chat must succeed, but a title that cannot be set is only logged
    // and the turn still runs.
    db::queries::update_chat_title(context.pool, chat_id, chat_title(task.name));
  } catch (const std::exception& error) {
    log::logger(kLogTarget)->warn("rename scheduled chat failed: {}", error.what());
  }

  AgentTurn turn{chat_id, run_text(payload), work_dir, agent::default_agent_run_options()};
  // The turn uses the same model as the chat's row. Apart from this and the permission mode, the
  // default options stay.
  turn.options.model = model;
  turn.options.permission_mode = permission::PermissionMode::kBypassPermissions;
  // The runner returns text only on failure, so a value here means the turn failed and no chat id
  // is returned.
  if (auto error = run_turn(context.runner, turn)) throw Error(*error);
  return chat_id;
}

std::optional<std::string> record_scheduled_run(const db::Pool& pool, const db::ScheduledTask& task,
                                                const std::optional<std::string>& chat_id,
                                                const MachineTime& time) {
  try {
    // Taken after the turn, so the next run is computed from the end of this one, not from its
    // start.
    const std::string last_run = timefmt::rfc3339_utc(time.now());
    const std::optional<std::string> next_run = compute_next_run(task.schedule, last_run, time);
    // Deletion replaces the update and applies after a failed run too.
    if (task.delete_after_run) {
      delete_task(pool, task.id);
      return std::nullopt;
    }
    const bool disable = is_at_schedule(task.schedule);
    const auto changed = write_task_run(pool, task.id, last_run, next_run, chat_id, disable);
    // No row changed means the task is no longer stored, and an "at" task is disabled after its
    // run; neither has a next time to report.
    if (changed == 0 || disable) return std::nullopt;
    return next_run;
  } catch (const std::exception& error) {
    log::logger(kLogTarget)->warn("failed to update task {} after run: {}", task.id, error.what());
    return std::nullopt;
  }
}

RunOutcome run_claimed_task(const RunContext& context, const db::ScheduledTask& task,
                            const RunClaim& /*claim*/) {
  RunOutcome outcome;
  // Catching std::exception is enough for the runner, because run_turn turns whatever it throws
  // into text.
  try {
    outcome.chat_id = execute_scheduled_task(context, task);
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  // After a failure there is no new chat id, so the task's previous one is written back.
  outcome.next_run = record_scheduled_run(
      context.pool, task, outcome.chat_id ? outcome.chat_id : task.chat_id, context.time);
  return outcome;
}

}  // namespace quenlow::services::scheduler
