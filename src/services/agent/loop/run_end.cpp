/*
 * Closes a run in two stages. A reply without tool calls is stored as the final answer, after
 * which plan and goal mode decide whether the run is over or gets another iteration. Once the loop
 * has stopped, the common end stores what an interrupted or exhausted run still lacks, gives up
 * the registration and starts the background tasks. Both stages share the result, the collected
 * answer and the flags in RunState, and those flags select the ending.
 */
#include "services/agent/loop/run_end.h"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "db/queries.h"
#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/agent/run/reflection_trigger.h"
#include "services/workspace/conversation_copy.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kGoalEvaluationNote =
    "请评估目标完成情况：若未完成请继续执行；若已完成请简要总结交付结果。";

std::string turn_limit_text(std::uint64_t max_turns) {
  return fmt::format(
      "已达到最大轮次（{}），任务未能完成。可以点击重新生成继续，或调整任务描述后重试。",
      max_turns);
}

void send_chunk(const RunState& run, const records::StreamChunkPayload& chunk) {
  records::emit(run, chunk);
}

// Goal mode passes here twice per goal: the first answer gets the evaluation note and another
// iteration, and the reply to that note finds the flag set and completes the goal.
Step goal_step(RunState& run) {
  if (run.goal_evaluation_asked()) {
    records::emit(run, records::QuestGoalEvent{run.chat_id(), run.goal_round(), "completed"});
    return Step::kFinished;
  }
  const std::uint64_t round = run.next_goal_round();
  // A round equal to the limit is already too many: with a limit of 3, round 2 still asks for an
  // evaluation and round 3 ends the run. A limit of 0 ends it at once.
  if (round >= run.options().goal_max_turns) {
    records::emit(run, records::QuestGoalEvent{run.chat_id(), round, "budget_exhausted"});
    return Step::kFinished;
  }
  records::emit(run, records::QuestGoalEvent{run.chat_id(), round, "running"});
  // The first answer's row is already stored by conclude, so the evaluation reply starts from an
  // empty collection.
  run.answer().clear();  // the result keeps the first answer
  run.push_note(std::string(kGoalEvaluationNote));
  run.ask_goal_evaluation();
  return Step::kNext;
}

// A draft plan finishes the run before goal mode is looked at; goal mode follows only when the
// plan is confirmed or spec mode is off.
Step plan_and_goal(RunState& run) {
  const AgentRunOptions& options = run.options();
  try {
    if (options.plan_status == "confirmed") {
      db::queries::update_chat_plan(run.env().pool, run.chat_id(), std::nullopt, "executed");
    } else if (options.spec_enabled) {
      db::queries::update_chat_plan(run.env().pool, run.chat_id(),
                                    json::dump(json::Value{{"content", run.result()}}), "draft");
    }
  } catch (const std::exception&) {
    // The events are still sent and the run ends normally.
  }
  if (options.plan_status != "confirmed" && options.spec_enabled) {
    records::emit(run, records::QuestPlanEvent{
                           .chat_id = run.chat_id(), .plan = run.result(), .status = "draft"});
    return Step::kFinished;
  }
  return options.goal_enabled ? goal_step(run) : Step::kFinished;
}

void turn_limit_ending(RunState& run) {
  const std::uint64_t max_turns = run.options().max_turns;
  records::emit(run, records::MaxTurnsEvent{run.chat_id(), max_turns});
  // Set first, because the text chunk and the stored row below both read the result.
  run.set_result(turn_limit_text(max_turns));
  send_chunk(run, records::StreamChunkPayload::text_chunk(run.chat_id(), run.result()));
  send_chunk(run, records::StreamChunkPayload::end_chunk(run.chat_id(), std::nullopt));
  run.store_assistant_row(run.answer().turn_limit_row(run.result()));
}

// After a run that ended normally, with the chat as it is now: the chat copy and the
// reflection check, each a background task of its own.
void after_run(RunState& run, const db::Chat& chat) {
  const AgentEnvironment& env = run.env();
  if (!env.spawn) return;
  env.spawn([pool = env.pool, chat] { workspace::mirror_chat_to_workspace(pool, chat); });
  // Without a reflection starter or a data directory only the reflection check is dropped; the
  // chat copy has already been handed over.
  if (!env.reflect || !env.data_dir) return;
  // Everything is captured by value, since the task may start after the run object is gone.
  env.spawn([pool = env.pool, data_dir = *env.data_dir,
             workspace = run.input().workspace_dir.string(), chat_id = chat.id,
             start = env.reflect] {
    maybe_trigger_reflection(pool, data_dir, workspace, chat_id, start);
  });
}

}  // namespace

Step conclude(RunState& run, ModelReply reply) {
  // Copied before the reply is moved into the answer; the end chunk needs it afterwards.
  const std::optional<records::TokenUsage> usage = reply.last_usage;
  run.answer().add_reply(std::move(reply));
  run.set_result(run.answer().take_text());
  send_chunk(run, records::StreamChunkPayload::end_chunk(run.chat_id(), usage));
  // The text has moved out of the answer into the result, so the row gets it back from there.
  run.store_assistant_row(run.answer().take_final_row(run.result()));
  return plan_and_goal(run);
}

std::string finish_run(RunState& run, RunRegistration& registration) {
  if (run.interrupted() && !run.quiet_end()) {
    std::optional<AssistantRow> row = run.answer().interrupted_row();
    // A run that a newer send replaced answers its stored message all the same.
    if (!row && registration.replaced()) row = CollectedAnswer::replaced_row();
    if (row) run.store_assistant_row(*row);
  }
  // An empty result with none of these flags set means that the loop used up its turns without an
  // answer. The flagged endings can leave the result empty too and must not be reported as a turn
  // limit.
  if (run.result().empty() && !run.cancelled() && !run.interrupted() && !run.budget_exceeded() &&
      !run.quiet_end()) {
    turn_limit_ending(run);
  }
  // Comes after the rows are stored: a newer run waiting for this release may go on at once and
  // should find them.
  registration.release();
  std::optional<db::Chat> chat;
  try {
    // A failed read costs only the follow-up tasks; the result is still returned.
    chat = db::queries::get_chat(run.env().pool, run.chat_id());
  } catch (const std::exception& error) {
    log::logger("quenlow::services::agent")
        ->warn("chat {} not read after its run, no copy or reflection check: {}", run.chat_id(),
               error.what());
  }
  if (chat) after_run(run, *chat);
  return run.result();
}

}  // namespace quenlow::services::agent
