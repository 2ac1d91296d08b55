// The end of a run: the final answer's row with the plan and goal state, the interrupted
// answer, the turn-limit ending, the registry removal and the tasks that follow a run.
#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "db/queries.h"
#include "services/agent/agent_run.h"
#include "services/agent/history.h"
#include "services/agent/run_events.h"
#include "support/json/json.h"
#include "support/uuid/uuid.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kInterruptedMark = "\n\n[Interrupted]";
// Pushed into the conversation as a user message by goal_step(), to make the model judge its own
// result.
constexpr std::string_view kGoalEvaluationNote =
    "请评估目标完成情况：若未完成请继续执行；若已完成请简要总结交付结果。";

std::string turn_limit_text(std::uint64_t max_turns) {
  return fmt::format(
      "已达到最大轮次（{}），任务未能完成。可以点击重新生成继续，或调整任务描述后重试。",
      max_turns);
}

}  // namespace

AgentRun::Step AgentRun::final_answer() {
  // The answer joins the text already gathered in the state, and the final text is the whole of
  // it, not just this last answer.
  append_line(state_.answer_text, answer_.content);
  append_line(state_.answer_reasoning, answer_.reasoning);
  push_text_parts(state_.stored_parts, answer_.reasoning, answer_.content);
  state_.final_text = state_.answer_text;
  state_.emit(
      records::StreamChunkPayload::kEvent,
      records::StreamChunkPayload::end_chunk(state_.chat_id(), answer_.last_usage).serialize());
  // With no stored parts the row still gets one text part, even if the final text is empty.
  const records::MessageParts parts =
      state_.stored_parts.empty() ? records::MessageParts{records::StoredText{state_.final_text}}
                                  : state_.stored_parts;
  store_assistant_row(parts, state_.final_text);
  return plan_and_goal();
}

void AgentRun::store_assistant_row(const records::MessageParts& parts,
                                   const std::string& searchable) {
  try {
    // The sequence is raised before the insert, so a failed insert leaves a gap in the numbers
    // instead of giving the same number to a later row.
    db::queries::insert_message(
        state_.env().pool, {uuid::new_v4(), state_.chat_id(), std::nullopt, ++state_.sequence,
                            "assistant", records::parts_text(parts), std::nullopt, searchable});
  } catch (const std::exception&) {
    // The run still ends normally with its text.
  }
}

AgentRun::Step AgentRun::plan_and_goal() {
  const AgentRunOptions& options = state_.input.options;
  try {
    // A confirmed plan wins over spec_enabled: with both set, the plan is marked executed and no
    // new draft is written.
    if (options.plan_status == "confirmed") {
      db::queries::update_chat_plan(state_.env().pool, state_.chat_id(), std::nullopt, "executed");
    } else if (options.spec_enabled) {
      db::queries::update_chat_plan(state_.env().pool, state_.chat_id(),
                                    json::dump(json::Value{{"content", state_.final_text}}),
                                    "draft");
    }
  } catch (const std::exception&) {
    // The events are still sent and the run ends normally.
  }
  // A draft plan ends the run here, so goal_step() is not reached even when goal_enabled is set.
  if (options.plan_status != "confirmed" && options.spec_enabled) {
    state_.emit("agent:quest_plan", quest_plan_draft_payload(state_.chat_id(), state_.final_text));
    return Step::kFinished;
  }
  return options.goal_enabled ? goal_step() : Step::kFinished;
}

// Works in two passes. Starting from goal_round 0 with goal_max_turns 5, the first answer raises
// the round to 1, sends "running" and asks for the evaluation; the answer to that comes back here
// and ends as "completed", still with round 1. With goal_max_turns 1 the first pass already meets
// 1 >= 1 and ends as "budget_exhausted", without an evaluation.
AgentRun::Step AgentRun::goal_step() {
  if (state_.goal_evaluation_asked) {
    state_.emit("agent:quest_goal",
                quest_goal_payload(state_.chat_id(), "completed", state_.goal_round));
    return Step::kFinished;
  }
  ++state_.goal_round;
  if (state_.goal_round >= state_.input.options.goal_max_turns) {
    state_.emit("agent:quest_goal",
                quest_goal_payload(state_.chat_id(), "budget_exhausted", state_.goal_round));
    return Step::kFinished;
  }
  state_.emit("agent:quest_goal",
              quest_goal_payload(state_.chat_id(), "running", state_.goal_round));
  // The answer so far already has its own row, so it must be cleared or final_answer() would store
  // it again in front of the evaluation. final_text is kept: if the loop ends before another final
  // answer, finish() still has a text to return.
  state_.answer_text.clear();
  state_.answer_reasoning.clear();
  state_.stored_parts.clear();
  state_.conversation.push_back(records::user_message(std::string(kGoalEvaluationNote)));
  state_.goal_evaluation_asked = true;
  return Step::kNext;
}

std::string AgentRun::finish() {
  store_interrupted_answer();
  // An empty final text that no cancellation, interruption, budget stop or quiet end accounts for
  // is taken as the turns being used up.
  if (state_.final_text.empty() && !state_.token.is_cancelled() && !state_.interrupted &&
      !state_.budget_exceeded && !state_.quiet_end) {
    turn_limit_ending();
  }
  // The release comes after the closing rows are written and before the follow-up stage, which
  // thus starts with this run's registration already given up.
  registration_->release();
  std::optional<db::Chat> chat;
  try {
    chat = db::queries::get_chat(state_.env().pool, state_.chat_id());
  } catch (const std::exception&) {
  }
  // When the chat is gone or can't be read, the follow-up is skipped and the final text is still
  // returned.
  if (chat) stages_->after_run(state_, *chat);
  return state_.final_text;
}

void AgentRun::store_interrupted_answer() {
  if (!state_.interrupted || (state_.answer_text.empty() && state_.answer_reasoning.empty())) {
    return;
  }
  // An answer "Half" is stored as "Half\n\n[Interrupted]". If only reasoning had arrived, the text
  // part stays empty and carries no mark.
  const std::string text = state_.answer_text.empty()
                               ? std::string()
                               : state_.answer_text + std::string(kInterruptedMark);
  records::MessageParts parts{records::StoredText{text}};
  if (!state_.answer_reasoning.empty()) {
    parts.push_back(records::StoredReasoning{state_.answer_reasoning});
  }
  store_assistant_row(parts, text);
}

void AgentRun::turn_limit_ending() {
  const std::uint64_t max_turns = state_.input.options.max_turns;
  state_.emit("agent:max_turns", max_turns_payload(state_.chat_id(), max_turns));
  state_.final_text = turn_limit_text(max_turns);
  state_.emit(
      records::StreamChunkPayload::kEvent,
      records::StreamChunkPayload::text_chunk(state_.chat_id(), state_.final_text).serialize());
  state_.emit(records::StreamChunkPayload::kEvent,
              records::StreamChunkPayload::end_chunk(state_.chat_id(), std::nullopt).serialize());
  records::MessageParts parts = state_.stored_parts;
  // The notice follows existing parts as a part of its own; without parts it is joined to the
  // answer text, with any reasoning after it. If there is only reasoning, the parts hold just
  // that, and the notice reaches the row through the searchable text.
  if (!parts.empty()) {
    parts.push_back(records::StoredText{state_.final_text});
  } else if (!state_.answer_text.empty()) {
    parts.push_back(records::StoredText{state_.answer_text + "\n\n" + state_.final_text});
    if (!state_.answer_reasoning.empty()) {
      parts.push_back(records::StoredReasoning{state_.answer_reasoning});
    }
  } else if (state_.answer_reasoning.empty()) {
    parts.push_back(records::StoredText{state_.final_text});
  } else {
    parts.push_back(records::StoredReasoning{state_.answer_reasoning});
  }
  store_assistant_row(parts, state_.final_text);
}

}  // namespace quenlow::services::agent
