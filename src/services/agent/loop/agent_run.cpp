/*
 * Drives a run from its first trace line to its final text. After prepare has set up the state,
 * the loop alternates guard, which decides whether another request may go out, with run_iteration,
 * whose Step says whether to go round again. A loop that ends without an exception passes through
 * finish_run; errors leave as exceptions instead. The run's values sit in state_, while
 * registration_ supplies the cancellation token and the controls that guard applies between
 * iterations.
 */
#include "services/agent/loop/agent_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <variant>
#include <vector>

#include "records/event_sink.h"
#include "records/run_events.h"
#include "services/agent/loop/iteration.h"
#include "services/agent/loop/run_end.h"
#include "services/agent/preparation/chat_title.h"
#include "services/agent/preparation/context_compaction.h"
#include "services/agent/preparation/run_preparation.h"
#include "services/agent/run/agent_error.h"
#include "services/context/request_text.h"
#include "services/context/token_estimate.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {
namespace {

// Added to the estimated tokens both in the compaction test and in the usage report, so the two
// judge a conversation by the same padded figure.
constexpr std::uint64_t kTokenReserve = 16000;
constexpr double kCompactionShare = 0.8;
constexpr std::string_view kReplacedBeforeStored = "本条消息未保存：同一对话中更新的消息已开始处理";

// 0.8 of the window, rounded toward zero, at most the largest unsigned value.
std::uint64_t compaction_limit(std::uint64_t window) {
  const double limit = static_cast<double>(window) * kCompactionShare;
  // Casting a double of 2^64 or more to a 64-bit integer is undefined, and this bound keeps such
  // values from the cast. A window of 128000 gives a limit of 102400.
  if (limit >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit);
}

std::shared_ptr<log::Logger> agent_log() {
  return log::logger("quenlow::services::agent");
}

}  // namespace

AgentRun::AgentRun(const AgentEnvironment& env, AgentRunInput input)
    : state_(env, std::move(input)), client_(inference_client(env)) {}

std::string AgentRun::run() {
  prepare();
  for (std::uint64_t index = 0;; ++index) {
    if (!guard(index)) break;
    const Step step = run_iteration(state_, client_);
    if (step == Step::kNext) continue;
    // A quiet end has to be recorded before finish_run sees the state; the other steps leave the
    // loop with nothing more to mark here.
    if (step == Step::kQuietEnd) state_.end_quietly();
    break;
  }
  return finish_run(state_, *registration_);
}

void AgentRun::prepare() {
  const AgentRunOptions& options = state_.options();
  state_.trace(fmt::format("run_agent_loop ENTER chat={} mode={} model={}", state_.chat_id(),
                           options.workspace_mode, options.model));
  state_.set_system_prompt(run_system_prompt(state_));
  if (!state_.env().loops) throw AgentError("the running-loop registry is not registered");
  // The trace callback captures `this`, so the AgentRun must stay at its address while the
  // registration may still call it.
  registration_.emplace(state_.env().loops, state_.chat_id(),
                        [this](std::string_view line) { state_.trace(line); });
  state_.set_token(registration_->token());
  // This wait comes before the history is read, so that rows the replaced run stores while ending
  // can still be part of it.
  registration_->wait_for_replaced_run(kReplacedRunWait);
  state_.set_request_text(context::build_request_text(
      state_.input().message, [this](std::string_view line) { state_.trace(line); }));
  // Read before store_user_turn, so the rows do not yet contain this turn's message.
  History history = build_history_messages(state_.chat_id(), state_.env().pool, options);
  state_.trace(fmt::format("run_agent_loop context built history={}", history.rows.size()));
  state_.start_conversation(std::move(history));
  // A newer send of the chat came first: this message is not stored, and the send says why.
  if (registration_->replaced()) throw AgentError(std::string(kReplacedBeforeStored));
  state_.store_user_turn();
  // Sequence 0 is the chat's first message, the one case in which a title is made.
  if (state_.user_sequence() == 0) give_first_message_title(state_);
  // Compaction follows the storing of the user's row, because a rebuild reads the rows again and
  // would otherwise lose this message.
  compact_near_window();
  before_first_iteration(state_);
}

void AgentRun::compact_near_window() {
  const std::optional<std::uint64_t>& window = state_.options().context_window;
  if (!window) return;
  const std::uint64_t estimate = context::estimate_request_tokens(state_.conversation());
  // With a window of 128000 the limit is 102400: an estimate of 86400 plus the reserve just fits
  // and returns, while 86401 starts a compaction.
  if (estimate + kTokenReserve <= compaction_limit(*window)) return;
  auto outcome = compact_chat_context(state_.env(), state_.chat_id(), state_.live_model(), *window,
                                      true, state_.token());
  // Compaction is only an aid, so a failure is logged and the run goes on with the conversation it
  // has.
  if (const auto* error = std::get_if<context::CompactionError>(&outcome)) {
    agent_log()->warn("auto compact failed for chat {}: {}", state_.chat_id(), error->message);
    return;
  }
  if (std::get<context::CompactionResult>(outcome).kind != "success") return;
  // The new history is built in full before the old one is replaced, so an exception here leaves
  // the conversation as it was.
  try {
    History rebuilt = build_history_messages(state_.chat_id(), state_.env().pool, state_.options());
    state_.replace_conversation(std::move(rebuilt.messages));
  } catch (const std::exception& error) {
    agent_log()->warn("rebuild after compact failed for chat {}: {}", state_.chat_id(),
                      error.what());
  }
}

bool AgentRun::guard(std::uint64_t index) {
  state_.start_iteration(index);
  // `index` counts from 0: with max_turns 3, indexes 0, 1 and 2 may run and 3 ends the loop.
  if (index >= state_.options().max_turns) return false;
  if (state_.cancelled()) {
    state_.mark_interrupted();
    return false;
  }
  apply_control();
  // Checked again because apply_control may just have marked the run interrupted.
  if (state_.interrupted()) return false;
  const std::optional<double>& budget = state_.options().budget;
  // Spending equal to the budget already stops the run. The test stands before a request, so the
  // last reply may have carried the total past the budget.
  if (budget && state_.spent() >= *budget) {
    state_.mark_budget_exceeded();
    records::emit(state_, records::BudgetExceededEvent{*budget, state_.chat_id(), state_.spent()});
    return false;
  }
  agent_log()->info("Agent iteration {} for chat {}", state_.position(), state_.chat_id());
  report_context_usage();
  return true;
}

void AgentRun::apply_control() {
  PendingControls controls = registration_->take_controls();
  if (controls.model) {
    agent_log()->info("Agent model changed to: {}", *controls.model);
    state_.set_live_model(std::move(*controls.model));
  }
  if (controls.mode) {
    agent_log()->info("Agent permission mode changed to: {}",
                      permission::to_string(*controls.mode));
    state_.set_permission_mode(*controls.mode);
  }
  if (controls.interrupt) state_.mark_interrupted();
}

void AgentRun::report_context_usage() {
  const std::optional<std::uint64_t>& window = state_.options().context_window;
  if (!window) return;
  // Each message is counted once, for the figures and for the trimming.
  const std::vector<std::uint64_t> tokens = context::estimate_each_message(state_.conversation());
  // The 64-bit start value makes the sum run in 64 bits; a plain 0 would add up in int.
  const std::uint64_t total =
      std::accumulate(tokens.begin(), tokens.end(), std::uint64_t{0}) + kTokenReserve;
  // Messages of 48000 tokens plus the reserve make 64000, which is 50 percent of a 128000 window.
  // Only the percentage is capped at 100; the event carries the full total.
  const double share = static_cast<double>(total) / static_cast<double>(*window) * 100.0;
  const double percent = std::round(std::min(100.0, share));
  records::emit(state_, records::ContextUsageEvent{state_.chat_id(), percent, total, *window});
  if (state_.trim_request_messages(*window, tokens)) {
    records::emit(state_, records::ContextTruncatedEvent{state_.chat_id()});
  }
}

}  // namespace quenlow::services::agent
