/*
 * Sends the conversation once and turns the answer into a Step. post opens the response;
 * run_iteration then notes a resolved model and chooses error_status, read_stream or read_whole. A
 * reply that was read to its end goes to take_reply, a reported error to the retry functions, and
 * other failures leave as exceptions. A cancellation noticed while sending or reading goes to
 * stop_interrupted with whatever had been read. Streamed text is emitted while it arrives, so
 * windows can show it before the reply is judged.
 */
#include "services/agent/loop/iteration.h"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "records/event_sink.h"
#include "records/events.h"
#include "services/agent/experts/expert_team.h"
#include "services/agent/loop/http_failure.h"
#include "services/agent/loop/reply_outcome.h"
#include "services/agent/loop/reply_stream.h"
#include "services/agent/loop/turn_outcome.h"
#include "services/agent/run/agent_error.h"
#include "services/agent/run/inference_request.h"
#include "services/agent/run/mcp_tools.h"
#include "services/tools/registry.h"
#include "support/http/client.h"
#include "support/http/retry_after.h"
#include "support/http/status_text.h"
#include "support/log/logger.h"

namespace quenlow::services::agent {
namespace {

constexpr std::uint32_t kChunkTraceEvery = 50;

// The tools of this iteration, built-in then MCP, before the mode filter; none when the run's
// tools are off.
std::vector<tools::ToolDefinition> tool_definitions(RunState& run) {
  // Returning here also spares the MCP servers from being asked for tools that would not be
  // offered.
  if (!run.options().tools_enabled) return {};
  std::vector<tools::McpToolRef> mcp_tools;
  if (run.env().mcp) mcp_tools = run.env().mcp->collect();
  return tools::tool_definitions(run.tool_registry(), mcp_tools);
}

// Posts the conversation with the offered tools; none when the run was cancelled before an
// answer arrived.
std::optional<http::ResponseStream> post(RunState& run, const account::InferenceClient& client) {
  const AgentRunOptions& options = run.options();
  // The request below holds a pointer to this value, so it has to live until client.open has
  // returned.
  const json::Value tools =
      to_openai_tools(offered_tools(tool_definitions(run), options, dispatch_expert_definition()));
  const records::ChatCompletionRequest request{run.conversation(),
                                               run.live_model(),
                                               run.max_tokens(),
                                               options.stream,
                                               options.parallel_tool_calls,
                                               request_temperature(options),
                                               &tools,
                                               run.request_left_out()};
  account::InferenceCall call{.connect_timeout = kInferenceConnectTimeout,
                              .total_timeout = kInferenceTotalTimeout};
  // Both callbacks hold `run` by reference and are meant for use during this call. The dump is
  // written only when the environment has a data folder.
  call.before_send = [&run](std::string_view url, std::string_view body) {
    run.trace(fmt::format("run_agent_loop iter{} pre HTTP POST {}", run.position(), url));
    if (run.env().data_dir) write_request_dump(*run.env().data_dir, run.position(), body);
  };
  call.on_first_status = [&run](int status) {
    run.trace(fmt::format("run_agent_loop iter{} HTTP status={}", run.position(),
                          http::status_text(status)));
    // The 401 is only logged here; this function does not repeat the request itself, as the
    // refresh belongs to the client.
    if (status == 401) {
      log::logger("quenlow::services::agent")
          ->warn("inference returned 401, attempting token refresh");
    }
  };
  try {
    return client.open(request, call, run.token());
  } catch (const account::AccountError& error) {
    // Only the presence of a text matters here: none means the run was cancelled, which the caller
    // sees as a missing response. Exceptions other than AccountError are not caught and travel on
    // to run_agent_loop.
    if (!failure_text(error, run.token())) return std::nullopt;
    throw AgentError(error.what());
  }
}

// The sink keeps a reference to `run` and must not outlive it; both readers use it only as a
// temporary.
DeltaSink chunk_sink(const RunState& run) {
  return DeltaSink{[&run](std::string_view content) {
                     records::emit(run, records::StreamChunkPayload::text_chunk(
                                            run.chat_id(), std::string(content)));
                   },
                   [&run](std::string_view reasoning) {
                     records::emit(run, records::StreamChunkPayload::reasoning_chunk(
                                            run.chat_id(), std::string(reasoning)));
                   }};
}

Step read_stream(RunState& run, http::ResponseStream& response) {
  run.trace(fmt::format("run_agent_loop iter{} streaming start", run.position()));
  ResponseChunks chunks(response);
  ReplyStreamReader reader(chunks, run.token());
  // Filled in while the stream is read, so after an early end it holds the part that had arrived.
  ModelReply reply;
  const StreamEnd end = reader.read(reply, chunk_sink(run), [&run](std::uint32_t count) {
    // Counting from 1, this traces chunks 1, 51, 101 and so on, which shows progress without a
    // line for each chunk.
    if ((count - 1) % kChunkTraceEvery == 0) {
      run.trace(fmt::format("run_agent_loop iter{} chunk {}", run.position(), count));
    }
  });
  // The endings differ in what happens to the partial reply: a cancellation keeps it as shown
  // text, and a reported error takes it along into the retry. A broken stream ends the run with
  // its own error text.
  if (std::holds_alternative<StreamCancelled>(end)) return stop_interrupted(run, reply);
  if (const auto* broken = std::get_if<StreamBroken>(&end)) throw AgentError(broken->text);
  if (const auto* failed = std::get_if<StreamReportedError>(&end)) {
    return retry_after_stream_error(run, failed->message, reply);
  }
  return take_reply(run, std::move(reply));
}

Step read_whole(RunState& run, http::ResponseStream& response) {
  std::string body;
  try {
    body = response.read_body();
  } catch (const std::exception& error) {
    std::optional<std::string> text = failure_text(error, run.token(), "解析响应失败: ");
    // The body arrives in one piece, so there is no partial reply to keep and an empty one is
    // passed.
    if (!text) return stop_interrupted(run, {});
    throw AgentError(*text);
  }
  ModelReply reply;
  // Using the same sink as the stream lets a whole reply reach the windows through the same chunk
  // events.
  read_whole_reply(body, reply, chunk_sink(run));
  return take_reply(run, std::move(reply));
}

Step error_status(RunState& run, http::ResponseStream& response) {
  const int status = response.status();
  std::optional<std::chrono::seconds> retry_after;
  // The header has to be read before the response is moved away below. Retry-After may hold a date
  // instead of seconds, which is why the current time is passed in.
  if (const std::optional<std::string_view> value = response.header("retry-after")) {
    retry_after = http::parse_retry_after(*value, std::chrono::system_clock::now());
  }
  std::string body;
  try {
    body = std::move(response).into_response().text();
  } catch (const std::exception& error) {
    // A body that cannot be read counts as empty, unless the run was cancelled meanwhile.
    if (!failure_text(error, run.token())) return stop_interrupted(run, {});
  }
  return retry_after_status(run, status, body, retry_after);
}

}  // namespace

Step run_iteration(RunState& run, const account::InferenceClient& client) {
  std::optional<http::ResponseStream> response = post(run, client);
  if (!response) return stop_interrupted(run, {});
  // Looked at before the status check, so an error answer that carries the header also settles the
  // model.
  if (auto model = resolved_tier_model(run.live_model(), response->header("x-resolved-model"))) {
    log::logger("quenlow::services::agent")
        ->info("智能档位解析: {} -> {}", run.live_model(), *model);
    run.resolve_tier(*model);
  }
  if (!response->head().is_success()) return error_status(run, *response);
  // The choice follows the same option that was sent in the request, not the content type of the
  // answer.
  return run.options().stream ? read_stream(run, *response) : read_whole(run, *response);
}

}  // namespace quenlow::services::agent
