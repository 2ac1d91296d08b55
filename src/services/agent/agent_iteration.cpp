// The request and answer of one iteration: post the conversation, refresh the token after a
// 401, resolve a smart tier, read the answer (streamed or whole) and decide what follows.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "records/chat_completion_request.h"
#include "services/account/account_client.h"
#include "services/account/upstream_error.h"
#include "services/agent/agent_error.h"
#include "services/agent/agent_run.h"
#include "services/agent/inference_request.h"
#include "services/agent/sse_lines.h"
#include "services/agent/stream_event.h"
#include "services/agent/turn_outcome.h"
#include "services/agent/upstream_error.h"
#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/json/json.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {
namespace {

// The count is tested before it is incremented, so chunks 1, 51, 101 and so on are traced.
constexpr std::uint32_t kChunkTraceEvery = 50;

std::shared_ptr<spdlog::logger> agent_log() {
  return log::logger("quenlow::services::agent");
}

}  // namespace

// Rebuilds the whole request from the current state, so a model switch, a raised token cap or
// messages added by the previous iteration take effect here. The returned step tells run() whether
// to go round again.
AgentRun::Step AgentRun::iteration() {
  // A post cancelled before an answer arrives ends in stream_interrupted(), which appends answer_
  // to the stored text. Without this reset, the text that continuation() had already appended
  // would be added a second time.
  answer_.reset();
  const json::Value tools =
      to_openai_tools(offered_tools(stages_->tool_definitions(state_), state_.input.options,
                                    stages_->dispatch_expert_definition(state_)));
  const std::string body = records::request_body_text(
      {state_.conversation, state_.live_model, state_.max_tokens, state_.input.options.stream,
       state_.input.options.parallel_tool_calls, request_temperature(state_.input.options),
       &tools});
  std::optional<http::ResponseStream> response = post(body);
  if (!response) return stream_interrupted();
  // Done before the status check, so the resolved model is kept even when this answer is an error.
  // Later iterations then ask for that model by name instead of the tier.
  if (auto model = resolved_tier_model(state_.live_model, response->header("x-resolved-model"))) {
    agent_log()->info("智能档位解析: {} -> {}", state_.live_model, *model);
    state_.live_model = *model;
    state_.input.options.model = *model;
  }
  if (!response->head().is_success()) return error_status(*response);
  answer_.reset();
  return state_.input.options.stream ? read_stream(*response) : read_whole(*response);
}

// Answers nullopt only for a cancellation, which the caller turns into an interrupted step. Other
// account errors become an AgentError and end the run without a retry.
std::optional<http::ResponseStream> AgentRun::post(const std::string& body) {
  account::AccountCall call{account::kInferenceChatPath, body, kInferenceConnectTimeout,
                            kInferenceTotalTimeout};
  call.before_send = [this, &body](std::string_view url) {
    state_.trace(fmt::format("run_agent_loop iter{} pre HTTP POST {}", state_.position, url));
    if (state_.env().data_dir) write_request_dump(*state_.env().data_dir, state_.position, body);
  };
  call.on_first_status = [this](int status) {
    state_.trace(fmt::format("run_agent_loop iter{} HTTP status={}", state_.position,
                             http::status_text(status)));
    // Only the log line is written here; the refresh belongs to the account client's open().
    if (status == 401) agent_log()->warn("inference returned 401, attempting token refresh");
  };
  try {
    return account_.open(call, state_.token);
  } catch (const account::AccountError& error) {
    if (error.is_cancelled()) return std::nullopt;
    throw AgentError(error.what());
  }
}

// Feeds chunks to the line buffer and applies the complete lines after each one. A step from
// take_lines() ends the reading early; otherwise the end of the stream leads to outcome().
AgentRun::Step AgentRun::read_stream(http::ResponseStream& stream) {
  state_.trace(fmt::format("run_agent_loop iter{} streaming start", state_.position));
  SseLineBuffer lines;
  FragmentState fragments;
  std::uint32_t chunks = 0;
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = stream.read_chunk();
    } catch (const http::Error& error) {
      // The token is checked too, because a cancellation can surface as an ordinary read error. It
      // must count as an interruption, which keeps the partial text, and not as a failed run.
      if (error.is_cancelled() || state_.token.is_cancelled()) return stream_interrupted();
      throw AgentError(std::string("Stream read error: ") + error.what());
    }
    if (!chunk) break;
    if (chunks % kChunkTraceEvery == 0) {
      state_.trace(fmt::format("run_agent_loop iter{} chunk {}", state_.position, chunks + 1));
    }
    ++chunks;
    // A chunk that arrives after the cancellation is dropped unparsed, so the stored text matches
    // what was emitted.
    if (state_.token.is_cancelled()) return stream_interrupted();
    lines.append(*chunk);
    if (auto step = take_lines(lines, fragments, false)) return *step;
  }
  // The final pass picks up a last line without a line break and the lines left waiting behind
  // "[DONE]".
  if (auto step = take_lines(lines, fragments, true)) return *step;
  return outcome();
}

// Answers nullopt when reading should go on and a step when the stream reported an error.
// Fragments live in the caller because one tool call can spread over several chunks.
std::optional<AgentRun::Step> AgentRun::take_lines(SseLineBuffer& lines, FragmentState& fragments,
                                                   bool at_end) {
  const DeltaSink sink = chunk_sink();
  for (;;) {
    std::optional<std::string_view> line = lines.next_line();
    // The unfinished tail is taken only at the end of the stream; before that, the next chunk may
    // still complete it. The loop stops once the tail is used up as well.
    if (!line && at_end) line = lines.take_rest();
    if (!line) return std::nullopt;
    const std::optional<std::string_view> payload = sse_data_payload(*line);
    if (!payload) continue;
    if (*payload == "[DONE]") {
      if (at_end) continue;
      return std::nullopt;  // the lines after it wait for the next chunk
    }
    records::ChatCompletionReply event;
    try {
      event = json::read_lenient<records::ChatCompletionReply>(*payload);
    } catch (const std::exception&) {
      // An event that cannot be parsed is skipped, so one malformed line does not cost the rest of
      // the answer.
      continue;
    }
    if (auto error = apply_stream_event(event, answer_, fragments, sink)) {
      return stream_error(*error);
    }
  }
}

// The callbacks capture this, so the sink must not outlive the run. Both send the same event kind,
// marked with the chat id, as text or as reasoning.
DeltaSink AgentRun::chunk_sink() {
  return DeltaSink{
      [this](std::string_view content) {
        state_.emit(records::StreamChunkPayload::kEvent,
                    records::StreamChunkPayload::text_chunk(state_.chat_id(), std::string(content))
                        .serialize());
      },
      [this](std::string_view reasoning) {
        state_.emit(
            records::StreamChunkPayload::kEvent,
            records::StreamChunkPayload::reasoning_chunk(state_.chat_id(), std::string(reasoning))
                .serialize());
      }};
}

// Counterpart of read_stream() for a run without streaming: it fills the same answer_ and is given
// the same sink, so outcome() needs no separate path.
AgentRun::Step AgentRun::read_whole(http::ResponseStream& stream) {
  std::string body;
  try {
    body = stream.read_body();
  } catch (const http::Error& error) {
    if (error.is_cancelled() || state_.token.is_cancelled()) return stream_interrupted();
    throw AgentError(std::string("解析响应失败: ") + error.what());
  }
  const DeltaSink sink = chunk_sink();
  read_whole_answer(body, answer_, sink);
  return outcome();
}

// What arrived before the interruption was shown to the user, so it joins the answer that
// the end of the run stores with the interruption mark.
AgentRun::Step AgentRun::stream_interrupted() {
  state_.mark_interrupted();
  append_line(state_.answer_text, answer_.content);
  append_line(state_.answer_reasoning, answer_.reasoning);
  // The text now belongs to the run's totals; leaving it here could add it twice.
  answer_.reset();
  return Step::kInterrupted;
}

// Handles an error reported inside a stream whose status was a success. Below the limit, the run
// goes on with a note to the model; the failure that reaches the limit throws, since the count is
// raised before the test.
AgentRun::Step AgentRun::stream_error(const std::string& message) {
  const std::string text = classify_stream_error(message);
  const std::uint32_t count = ++state_.consecutive_upstream_failures;
  if (count >= kUpstreamFailureLimit) throw AgentError(text);
  agent_log()->warn("上游流中错误（连续第 {} 次）：{} — 由 Agent 下一轮继续", count, text);
  // The partial text goes before the note, so the model sees what it had already said. With
  // neither text nor reasoning, no empty assistant message is added. Tool calls gathered so far
  // are dropped by the reset below.
  if (!answer_.content.empty() || !answer_.reasoning.empty()) {
    state_.conversation.push_back(records::assistant_message(answer_.content, answer_.reasoning));
  }
  retry_note(text);
  answer_.reset();
  return Step::kNext;
}

AgentRun::Step AgentRun::error_status(http::ResponseStream& stream) {
  const int status = stream.status();
  std::string body;
  try {
    // Reading the body uses up the stream. If it fails for a reason other than cancellation, body
    // stays empty and the message is derived from the status.
    body = std::move(stream).into_response().text();
  } catch (const http::Error& error) {
    if (error.is_cancelled() || state_.token.is_cancelled()) return stream_interrupted();
  }
  agent_log()->error("服务端返回 {}: {}", http::status_text(status), body);
  const std::string message = account::map_upstream_error(static_cast<std::uint16_t>(status), body);
  state_.trace(fmt::format("run_agent_loop iter{} status={} body_dump: {}", state_.position, status,
                           conversation_dump(state_.conversation)));
  const std::uint32_t count = ++state_.consecutive_upstream_failures;
  // A status that is not retried throws at the first failure; a retried one throws only when the
  // count reaches the limit.
  if (!is_retried_status(status) || count >= kUpstreamFailureLimit) throw AgentError(message);
  agent_log()->warn("上游错误（连续第 {} 次）：{} — 由 Agent 下一轮继续", count, message);
  retry_note(message);
  return Step::kNext;
}

// Added as a user message, so the next request carries the error text as part of the conversation.
void AgentRun::retry_note(const std::string& text) {
  state_.conversation.push_back(records::user_message(upstream_retry_note(text)));
}

AgentRun::Step AgentRun::outcome() {
  if (state_.interrupted) return Step::kInterrupted;
  // A completed answer ends the series, so the limit applies to consecutive failures and not to
  // the run's total. Stream errors and error statuses return before reaching this line.
  state_.consecutive_upstream_failures = 0;
  if (const auto& usage = answer_.last_usage) {
    // Spending is counted in tokens: 1200 prompt and 300 completion tokens add 1500, which guard()
    // compares with the budget.
    state_.spent += static_cast<double>(usage->prompt_tokens) + usage->completion_tokens;
  }
  switch (classify_answer(answer_)) {
    case AnswerKind::kCutOff:
      return continuation();
    case AnswerKind::kToolCalls:
      switch (stages_->run_tool_calls(state_, answer_)) {
        case ToolTurnEnd::kNextIteration:
          return Step::kNext;
        case ToolTurnEnd::kInterrupted:
          return Step::kInterrupted;
        case ToolTurnEnd::kQuietEnd:
          return Step::kQuietEnd;
      }
      return Step::kNext;
    case AnswerKind::kFinal:
      return final_answer();
  }
  return Step::kNext;
}

// Handles an answer cut off by the token cap: keeps what came, raises the cap for the following
// requests and asks the model to go on. The cap is never lowered here.
AgentRun::Step AgentRun::continuation() {
  if (state_.max_tokens < kRaisedMaxTokens) {
    agent_log()->warn("max_tokens {} 截断输出，升级到 32768 后重试", state_.max_tokens);
    state_.max_tokens = kRaisedMaxTokens;
  }
  // Reasoning alone is enough to continue. An answer with neither gives the model nothing to
  // resume from, so the run fails.
  if (answer_.content.empty() && answer_.reasoning.empty()) {
    throw AgentError(std::string(kEmptyAnswerError));
  }
  // Incremented first, so exactly kMaxCutoffs continuations are allowed and the next cut-off
  // throws.
  if (++state_.cutoff_count > kMaxCutoffs) throw AgentError(std::string(kRepeatedCutoffError));
  // The piece is kept three times: in the run's answer text, in the parts to be stored and in the
  // conversation for the next request.
  append_line(state_.answer_text, answer_.content);
  append_line(state_.answer_reasoning, answer_.reasoning);
  push_text_parts(state_.stored_parts, answer_.reasoning, answer_.content);
  state_.conversation.push_back(records::assistant_message(answer_.content, answer_.reasoning));
  state_.conversation.push_back(records::user_message(std::string(kContinuationNote)));
  return Step::kNext;
}

}  // namespace quenlow::services::agent
