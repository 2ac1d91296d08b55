/*
 * Takes one tool call from its read arguments to a recorded result. run_tool_call passes it
 * through the permission check, the required-argument check and the execution, and each stage can
 * end it with an error text for the model. Results go to three places: an event for the window, a
 * part of the stored row and a tool message in the conversation. Failures are counted by signature
 * in the run's tracker, whose false answer turns into quiet_end.
 */
#include "services/agent/tool_turn/tool_call.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "records/run_events.h"
#include "services/agent/experts/sub_agent_loop.h"
#include "services/agent/run/call_records.h"
#include "services/agent/run/mcp_tools.h"
#include "services/agent/run/permission_question.h"
#include "services/agent/tool_turn/side_effects.h"
#include "support/json/json.h"
#include "support/log/logger.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

std::shared_ptr<log::Logger> call_log() {
  return log::logger("quenlow::services::agent");
}

// Records a result for the window (`event_text`) and the stored row.
void record_result(RunState& run, const StreamedToolCall& call, const std::string& text, bool error,
                   std::string_view event_text) {
  // The event's text is chosen by the caller and may be shorter than the stored one, which is cut
  // here.
  records::emit(run, records::ToolResultEvent{run.chat_id(), call.id, call.name,
                                              std::string(event_text), error});
  run.answer().add_part(
      records::StoredToolUse{call.arguments, error, call.name,
                             std::string(text::take_chars(text, kStoredResultChars)), call.id});
}

CallOutcome refuse(RunState& run, const StreamedToolCall& call, const json::Value& arguments) {
  const std::string text = refusal_text(run.permission_mode(), arguments);
  call_log()->warn("Permission denied for tool: {}", call.name);
  // The count is taken first, but the refusal is still recorded and sent to the conversation when
  // it reaches the limit, unlike in not_made.
  const bool go_on = run.failures().record(refusal_signature(call.name, call.arguments));
  run.push_message(records::tool_result_message(call.id, text));
  record_result(run, call, text, true, text);
  return {!go_on, false};
}

tools::ToolResult execute(RunState& run, const StreamedToolCall& call,
                          const json::Value& arguments) {
  // MCP tools get only the arguments and the cancellation token; the context built below is for
  // built-in tools.
  if (is_mcp_tool_name(call.name)) {
    run.trace(fmt::format("run_agent_loop tool mcp {}", call.name));
    return call_mcp_tool(run.env().mcp.get(), call.name, arguments, run.token());
  }
  run.trace(fmt::format("run_agent_loop tool exec {}", call.name));
  const tools::ToolContext context = tool_context(
      run.env(), run.options(), {run.chat_id(), run.input().workspace_dir, run.token()},
      run.permission_mode(), run.image_cache());
  tools::ToolResult result =
      tools::execute_builtin_tool(run.tool_registry(), call.name, arguments, context);
  run.trace(fmt::format("run_agent_loop tool done {} ok={}", call.name, result.ok()));
  return result;
}

// A call that is not made (its arguments unreadable or short of a required one): counted as a
// failure of `signature` (the fifth identical one ends the run quietly), and the model gets
// "Error: {why}".
CallOutcome not_made(RunState& run, const StreamedToolCall& call, const std::string& why,
                     std::string_view signature) {
  // At the limit this returns before anything is written: no event, no stored part and no tool
  // message for the last failure.
  if (!run.failures().record(failure_signature(call.name, signature))) return {true, false};
  const std::string text = "Error: " + why;
  record_result(run, call, text, true, text);
  run.push_message(records::tool_result_message(call.id, text));
  return {};
}

}  // namespace

CallOutcome run_tool_call(RunState& run, const StreamedToolCall& call,
                          const ToolArguments& read_arguments, std::string_view reply_text) {
  if (const auto* unreadable = std::get_if<UnreadableArguments>(&read_arguments)) {
    call_log()->warn("Tool {} not called: {}", call.name, unreadable->error);
    // There is no parsed value to build a signature from, so the raw argument text stands in; only
    // texts that match exactly count as the same failure.
    return not_made(run, call, unreadable->error, call.arguments);
  }
  const json::Value& arguments = std::get<json::Value>(read_arguments);
  const PermissionCheck check{run.env(),
                              run.chat_id(),
                              call.name,
                              arguments,
                              run.live_model(),
                              reply_text,
                              run.permission_mode(),
                              run.token(),
                              run.input().workspace_dir};
  // Permission comes before the required-argument check, so a refused call gets the refusal text
  // even if an argument is missing too.
  if (!check_tool_permission(check)) return refuse(run, call, arguments);

  if (std::optional<std::string> missing =
          tools::missing_required_args(run.tool_registry(), call.name, arguments)) {
    call_log()->warn("Tool {} validation failed: {}", call.name, *missing);
    // Uses the dumped arguments like a failed execution below, so both kinds of failure with the
    // same arguments add to one count, whatever spacing the model used.
    return not_made(run, call, *missing, json::dump(arguments));
  }

  tools::ToolResult result = execute(run, call, arguments);
  const bool error = !result.ok();
  bool quiet_end = false;
  std::string text;
  if (error) {
    call_log()->warn("Tool {} failed: {}", call.name, result.text());
    text = "Error: " + result.text();
    // Reaching the limit here does not skip the rest: the error is still recorded below, and the
    // caller stops after this call.
    quiet_end = !run.failures().record(failure_signature(call.name, json::dump(arguments)));
  } else {
    // Done for successes alone, and before the result event, so the windows hear of new artifacts
    // first.
    record_tool_side_effects({run.env(), run.chat_id(), run.input().workspace_dir}, call.name,
                             arguments);
    text = std::move(result).text();
  }
  // Three lengths of one text: the window gets up to kEventResultChars characters, the stored row
  // up to kStoredResultChars, and the tool message below the whole text.
  record_result(run, call, text, error, text::take_chars(text, kEventResultChars));
  // Checked after recording, so the window and the row keep the result of a call that was
  // cancelled while it ran, while the conversation gets no tool message for it.
  if (run.cancelled()) {
    run.mark_interrupted();
    return {quiet_end, true};
  }
  run.push_message(records::tool_result_message(call.id, std::move(text)));
  return {quiet_end, false};
}

}  // namespace quenlow::services::agent
