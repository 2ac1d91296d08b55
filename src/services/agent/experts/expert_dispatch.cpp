/*
 * Runs the expert calls of one model answer in parallel and writes their outcomes back into the
 * parent run. The run's thread reads and announces each call and starts a task for it; the tasks
 * work on copies of the scope, options and task, and share only the environment. Changes to the
 * run's answer and messages are made by collect on the run's thread, in call order rather than in
 * order of completion.
 */
#include "services/agent/experts/expert_dispatch.h"

#include <exception>
#include <future>
#include <nlohmann/json.hpp>
#include <utility>

#include "records/events.h"
#include "records/run_events.h"
#include "services/agent/experts/expert_team.h"
#include "services/agent/run/call_records.h"
#include "services/tools/tool_row.h"
#include "support/text/utf8.h"

namespace quenlow::services::agent {
namespace {

constexpr std::string_view kExpertIdPrefix = "expert_";

// The call pointer leads into the caller's vector of calls, which has to stay unchanged until the
// expert is collected.
struct DispatchedExpert {
  const StreamedToolCall* call;
  std::string expert_id;
  std::future<tools::ToolResult> outcome;
};

// Records a collected outcome as the call's result, as the tool stage records a call's.
void collect(RunState& run, DispatchedExpert& expert, const std::string& role) {
  // Both values are set before get(): if the task threw, get() rethrows here and outcome keeps the
  // fault text.
  std::string name(expert_display_name(role));
  tools::ToolResult outcome = tools::ToolResult::failure(std::string(kExpertFaultError));
  try {
    // Blocks until this expert ends; a future gives its value only once.
    outcome = expert.outcome.get();
  } catch (const std::exception&) {
    name = kExpertGenericName;
  }
  const bool failed = !outcome.ok();
  records::emit(run,
                records::SubagentUpdateEvent{run.chat_id(), expert.expert_id, name, std::nullopt,
                                             failed ? "failed" : "done", std::nullopt});
  const std::string text = failed ? "Error: " + outcome.text() : std::move(outcome).text();
  const StreamedToolCall& call = *expert.call;
  records::emit(run, records::ToolResultEvent{
                         .chat_id = run.chat_id(),
                         .error = failed,
                         .result = std::string(text::take_chars(text, kEventResultChars)),
                         .tool_call_id = call.id,
                         .tool_name = call.name});
  run.answer().add_part(records::StoredToolUse{
      "", failed, call.name, std::string(text::take_chars(text, kStoredResultChars)), call.id});
  // The model gets the whole text, while the event and the stored part carry what take_chars left
  // of it. The call id ties the message to the assistant's call.
  run.push_message(records::tool_result_message(call.id, text));
}

}  // namespace

ExpertTask read_expert_call(const StreamedToolCall& call) {
  // With exceptions switched off, bad text yields a discarded value instead of a throw, and the
  // argument defaults then apply.
  json::Value arguments = json::Value::parse(call.arguments, nullptr, false);
  if (arguments.is_discarded()) arguments = json::Value::object();
  DispatchExpertArgs args = tools::read_tool_args<DispatchExpertArgs>(arguments);
  return ExpertTask{std::string(kExpertIdPrefix) + call.id, std::move(args.expert),
                    std::move(args.task), std::move(args.context)};
}

tools::ToolResult run_expert_subagent(const AgentEnvironment& env, const SubAgentScope& scope,
                                      const AgentRunOptions& run_options, const ExpertTask& task) {
  // Sent from the expert's own thread, so with several experts these events can come in any order;
  // expert_id links each to its "pending" event.
  records::emit(env.emit, records::SubagentUpdateEvent{scope.chat_id, task.expert_id, std::nullopt,
                                                       std::nullopt, "running", std::nullopt});
  AgentRunOptions options = run_options;
  options.system_prompt = expert_system_prompt(task.role, scope.workspace_dir);
  options.tools_enabled = true;
  return run_sub_agent(env, scope, options, expert_user_message(task.task, task.context),
                       expert_rules(task.role));
}

bool run_expert_calls(RunState& run, const std::vector<StreamedToolCall>& calls) {
  const AgentRunOptions& options = run.options();
  if (options.team_mode != "experts" || options.workspace_mode != "code") return false;
  // Each task gets a copy of these options, so a later change of the chat's permission mode does
  // not reach experts already started.
  AgentRunOptions expert_options = options;
  expert_options.permission_mode = run.permission_mode();  // the chat's mode as it is now
  const SubAgentScope scope{run.chat_id(), run.input().workspace_dir, run.token()};

  std::vector<DispatchedExpert> dispatched;
  std::vector<std::string> roles;
  for (const StreamedToolCall& call : calls) {
    if (call.name != kDispatchExpertTool) continue;
    ExpertTask task = read_expert_call(call);
    records::emit(run, records::SubagentUpdateEvent{run.chat_id(), task.expert_id,
                                                    std::string(expert_display_name(task.role)),
                                                    task.role, "pending", task.task});
    // The role is kept apart because task is moved into the lambda below; roles[i] belongs to
    // dispatched[i].
    roles.push_back(task.role);
    std::string expert_id = task.expert_id;
    // The async policy is needed: a deferred task would start only at get() and the experts would
    // run one by one. The lambda holds the environment by reference, which works because the
    // futures are waited for before this function returns; the destructor of such a future waits
    // too if an exception leaves early.
    dispatched.push_back({&call, std::move(expert_id),
                          std::async(std::launch::async, [&env = run.env(), scope, expert_options,
                                                          task = std::move(task)] {
                            return run_expert_subagent(env, scope, expert_options, task);
                          })});
  }
  if (dispatched.empty()) return false;
  for (std::size_t i = 0; i < dispatched.size(); ++i) collect(run, dispatched[i], roles[i]);
  return true;
}

}  // namespace quenlow::services::agent
