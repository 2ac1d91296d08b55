/*
 * Decides what a reply or an upstream failure leads to: another iteration, the end of the run or
 * an AgentError. take_reply clears the count of failures in a row and routes by the kind of reply.
 * The two retry functions raise that count and leave a note in the conversation. Nothing is sent
 * again from here: a retry is the loop's next pass, so it uses up one of the run's turns.
 */
#include "services/agent/loop/reply_outcome.h"

#include <fmt/format.h>

#include "services/account/upstream_error.h"
#include "services/agent/loop/run_end.h"
#include "services/agent/loop/turn_outcome.h"
#include "services/agent/loop/upstream_error.h"
#include "services/agent/run/agent_error.h"
#include "services/agent/tool_turn/tool_turn.h"
#include "support/http/status_text.h"
#include "support/log/logger.h"
#include "support/runtime/sleep.h"

namespace quenlow::services::agent {
namespace {

std::shared_ptr<log::Logger> outcome_log() {
  return log::logger("quenlow::services::agent");
}

Step continuation(RunState& run, const ModelReply& reply) {
  // Read before raise_max_tokens, so that the warning names the limit that cut the output.
  const std::uint32_t limit = run.max_tokens();
  if (run.raise_max_tokens()) {
    outcome_log()->warn("max_tokens {} 截断输出，升级到 32768 后重试", limit);
  }
  if (!reply.has_text()) throw AgentError(std::string(kEmptyAnswerError));
  // A count equal to kMaxCutoffs still continues; only a higher one ends the run.
  if (run.count_cutoff() > kMaxCutoffs) throw AgentError(std::string(kRepeatedCutoffError));
  // The cut text is kept for the final answer and also put into the conversation ahead of the
  // note, so the next request shows the model where it stopped.
  run.answer().add_reply(reply);
  run.push_reply(reply);
  run.push_note(std::string(kContinuationNote));
  return Step::kNext;
}

Step tool_step(RunState& run, const ModelReply& reply) {
  switch (run_tool_turn(run, reply)) {
    case ToolTurnEnd::kNextIteration:
      return Step::kNext;
    case ToolTurnEnd::kInterrupted:
      return Step::kInterrupted;
    case ToolTurnEnd::kQuietEnd:
      return Step::kQuietEnd;
  }
  return Step::kNext;
}

}  // namespace

Step take_reply(RunState& run, ModelReply reply) {
  if (run.interrupted()) return Step::kInterrupted;
  // A stop that came after the reply was read, before it is stored: what was shown is kept as
  // stopped, never stored as a finished answer the page has already ended as stopped.
  if (run.cancelled()) return stop_interrupted(run, reply);
  // Only failures in a row count towards the limit, so a reply that was read to its end starts the
  // count afresh.
  run.reset_upstream_failures();
  // Counted before the reply is classified, so cut-off and tool-call replies add to the usage too.
  if (reply.last_usage) run.count_usage(*reply.last_usage);
  switch (classify_reply(reply)) {
    case ReplyKind::kCutOff:
      return continuation(run, reply);
    case ReplyKind::kToolCalls:
      return tool_step(run, reply);
    case ReplyKind::kFinal:
      return conclude(run, std::move(reply));
  }
  return Step::kNext;
}

Step retry_after_stream_error(RunState& run, const std::string& message,
                              const ModelReply& partial) {
  const std::string text = classify_stream_error(message);
  const std::uint32_t count = run.count_upstream_failure();
  // The failure that reaches the limit ends the run at once, without a further note or retry.
  if (count >= kUpstreamFailureLimit) throw AgentError(text);
  outcome_log()->warn("上游流中错误（连续第 {} 次）：{} — 由 Agent 下一轮继续", count, text);
  if (partial.has_text()) run.push_reply(partial);
  run.push_note(upstream_retry_note(text));
  return Step::kNext;
}

Step retry_after_status(RunState& run, int status, const std::string& body,
                        std::optional<std::chrono::seconds> retry_after) {
  outcome_log()->error("服务端返回 {}: {}", http::status_text(status), body);
  const std::string message = account::map_upstream_error(static_cast<std::uint16_t>(status), body);
  run.trace(fmt::format("run_agent_loop iter{} status={} body_dump: {}", run.position(), status,
                        conversation_dump(run.request_messages())));
  const std::uint32_t count = run.count_upstream_failure();
  if (!is_retried_status(status) || count >= kUpstreamFailureLimit) throw AgentError(message);
  // A wait longer than the cap ends the run instead of being shortened; one equal to the cap is
  // still waited out.
  if (retry_after && *retry_after > kRetryAfterCap) {
    outcome_log()->warn("服务端要求 {} 秒后重试，超过 {} 秒的上限，不再重试", retry_after->count(),
                        kRetryAfterCap.count());
    throw AgentError(message);
  }
  outcome_log()->warn("上游错误（连续第 {} 次）：{} — 由 Agent 下一轮继续", count, message);
  run.push_note(upstream_retry_note(message));
  // With no header, or with zero seconds, the next iteration follows at once. The sleep watches
  // the run's token, and a false result ends the run as interrupted.
  if (retry_after && retry_after->count() > 0) {
    outcome_log()->info("按服务端的 Retry-After 等待 {} 秒后重试", retry_after->count());
    if (!runtime::sleep_for(*retry_after, run.token())) return stop_interrupted(run, {});
  }
  return Step::kNext;
}

// Callers with nothing read pass an empty reply; otherwise the partial text joins the answer, so
// what the user saw is kept.
Step stop_interrupted(RunState& run, const ModelReply& partial) {
  run.mark_interrupted();
  run.answer().add_shown(partial);
  return Step::kInterrupted;
}

}  // namespace quenlow::services::agent
