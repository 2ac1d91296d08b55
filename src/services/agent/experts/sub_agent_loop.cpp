/*
 * Drives a sub-agent through blocking model requests and tool calls until it answers without calls
 * or runs out of iterations. Each iteration sends the conversation so far, then appends the
 * assistant message and one result per call for the next request to see. Failures travel as
 * exceptions and turn into a failed ToolResult at the top of the loop. Experts and Task sub-agents
 * share this loop and differ through their rules and options; the context given to built-in tools
 * carries a runner that can start another such loop in the same scope.
 */
#include "services/agent/experts/sub_agent_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "records/chat_completion_message.h"
#include "records/chat_completion_reply.h"
#include "services/account/inference_client.h"
#include "services/agent/run/call_records.h"
#include "services/agent/run/inference_request.h"
#include "services/agent/run/mcp_tools.h"
#include "services/agent/run/permission_question.h"
#include "services/agent/run/tool_arguments.h"
#include "services/agent/run/tool_calls.h"
#include "services/tools/registry.h"
#include "support/http/error.h"
#include "support/http/response_stream.h"
#include "support/json/io.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

constexpr std::uint64_t kTaskContextWindow = 32000;

// Ends the run with its error text.
struct SubAgentFailure {
  // The struct is no std::exception, so run() needs a handler of its own for it.
  std::string text;
};

// One call of an answer, read as the loops read it.
struct SubAgentCall {
  records::ToolCall message;  // as the assistant message carries it: the text not repaired
  ToolArguments arguments;    // read as the run reads its calls' arguments
};

// The function object is the call's "function", or the call itself when it has none; the
// argument text is "{}" when absent.
SubAgentCall read_call(const records::ReplyToolCall& call) {
  // The choice is made for the whole object, not per field: if "function" is present without a
  // name, the name is empty even when the call itself carries one.
  const std::optional<std::string>& name = call.function ? call.function->name : call.name;
  const std::optional<std::string>& arguments =
      call.function ? call.function->arguments : call.arguments;
  // In the inner braces the arguments come before the name. Both are strings, so swapping them
  // would still compile.
  records::ToolCall message{{arguments.value_or("{}"), name.value_or("")}, call.id.value_or("")};
  // Has to happen before message is moved into the result.
  ToolArguments read = read_tool_arguments(message.function.name, message.function.arguments);
  return {std::move(message), std::move(read)};
}

// Serves a single run. It keeps references to its four inputs, which must outlive it, but copies
// the model name because a response may replace it.
class SubAgentLoop {
 public:
  SubAgentLoop(const AgentEnvironment& env, const SubAgentScope& scope,
               const AgentRunOptions& options, const SubAgentRules& rules)
      : env_(env),
        scope_(scope),
        options_(options),
        rules_(rules),
        client_(inference_client(env)),
        model_(options.model),
        registry_(tools::builtin_tools()) {}

  tools::ToolResult run(const std::string& user_message) {
    try {
      if (!client_.signed_in()) throw SubAgentFailure{std::string(account::kSignedOutError)};
      conversation_ = {records::system_message(options_.system_prompt),
                       records::user_message(user_message)};
      // Eight iterations mean at most eight requests. If the eighth answer still has calls, they
      // are run, but their results are not sent and the run ends with the limit error. A limit of
      // 0 sends nothing.
      for (std::uint64_t n = 1; n <= rules_.max_iterations; ++n) {
        if (std::optional<std::string> answer = iterate()) {
          return tools::ToolResult::success(std::move(*answer));
        }
      }
      throw SubAgentFailure{rules_.limit_error};
    } catch (const SubAgentFailure& failure) {
      return tools::ToolResult::failure(failure.text);
    } catch (const std::exception& error) {
      return tools::ToolResult::failure(error.what());
    }
  }

 private:
  // One request and its calls; the answer when the model gave its final one.
  std::optional<std::string> iterate() {
    const records::ChatCompletionReply answer = request();
    const records::ReplyChoice* choice = answer.first_choice();
    if (!choice) throw SubAgentFailure{"No choices"};
    if (!choice->message) throw SubAgentFailure{"No message"};
    const records::ReplyMessage& message = *choice->message;
    // Either the final answer or the text that came with the calls; in the second case it is also
    // handed to the permission check.
    std::string content = message.content.value_or("");
    // Calls that are no list, or none (whatever the finish reason), end the run with the text.
    if (!message.tool_calls) return content;

    // Two lists are needed: message_calls is moved into the conversation, while calls keeps the
    // ids and the read arguments for running the tools.
    std::vector<SubAgentCall> calls;
    std::vector<records::ToolCall> message_calls;
    for (const records::ReplyToolCall& call : *message.tool_calls) {
      calls.push_back(read_call(call));
      message_calls.push_back(calls.back().message);
    }
    // The assistant message has to precede its tool results, since the chat format ties each
    // result to a call made earlier.
    conversation_.push_back(assistant_tool_call_message(
        content, message.reasoning_content.value_or(""), std::move(message_calls)));
    // Refusals and tool failures also come back as text, so the model can react to them in the
    // next iteration instead of the run ending.
    for (const SubAgentCall& call : calls) {
      conversation_.push_back(
          records::tool_result_message(call.message.id, result_text(call, content)));
    }
    return std::nullopt;
  }

  // The answer, read; a failed exchange ends the run.
  records::ChatCompletionReply request() {
    // Built anew for each request, so a change in the connected MCP tools shows from the next
    // iteration on. The request only points to this value, so it has to live until open() is done.
    const json::Value tools = to_openai_tools(offered_definitions());
    const records::ChatCompletionRequest request{
        conversation_, model_, rules_.max_tokens, false, false, request_temperature(options_),
        &tools};
    http::ResponseStream response = client_.open(request,
                                                 {.connect_timeout = kInferenceConnectTimeout,
                                                  .total_timeout = kInferenceTotalTimeout,
                                                  .refresh_on_401 = false},
                                                 scope_.token);
    if (rules_.follows_resolved_model) {
      if (std::optional<std::string> resolved =
              resolved_tier_model(model_, response.header("x-resolved-model"))) {
        // Later requests and the permission checks then use the resolved name in place of the
        // tier.
        model_ = std::move(*resolved);
      }
    }
    if (response.status() < 200 || response.status() > 299) {
      std::string text;
      // A body that cannot be read leaves text empty, and the rules still build an error from the
      // status.
      try {
        text = response.read_body();
      } catch (const http::Error&) {
        // The status alone still says what failed.
      }
      throw SubAgentFailure{rules_.status_error(response.status(), text)};
    }
    const std::string text = response.read_body();
    try {
      return json::read_lenient<records::ChatCompletionReply>(text);
    } catch (const json::Error& error) {
      throw SubAgentFailure{error.what()};
    }
  }

  // The built-in tools and the MCP tools connected now; a whitelist keeps its built-in tools.
  std::vector<ToolDefinition> offered_definitions() const {
    if (!options_.tools_enabled) return {};
    std::vector<tools::McpToolRef> mcp_tools;
    if (env_.mcp) mcp_tools = env_.mcp->collect();
    std::vector<ToolDefinition> definitions = tools::tool_definitions(registry_, mcp_tools);
    if (rules_.whitelist) {
      // Uses the same test as result_text, so the tools offered and the tools accepted under a
      // whitelist cannot drift apart.
      std::erase_if(definitions,
                    [this](const ToolDefinition& definition) { return !allowed(definition.name); });
    }
    return definitions;
  }

  // With the whitelist {"Read", "Glob"}, "Read" passes and "Write" does not. An MCP name fails
  // before the list is searched, so listing one would not admit it. Without a whitelist each name
  // passes.
  bool allowed(std::string_view name) const {
    return !rules_.whitelist ||
           (!is_mcp_tool_name(name) &&
            std::ranges::find(*rules_.whitelist, name) != rules_.whitelist->end());
  }

  // The text the model gets for one call: the whitelist refusal, the gate's refusal, or the
  // tool's result ("Error: …" for a failure).
  std::string result_text(const SubAgentCall& call, std::string_view content) {
    const std::string& name = call.message.function.name;
    // Checked again at the call, because a model can name a tool it was not offered. It comes
    // first so that a tool outside the role never reaches the permission check.
    if (!allowed(name)) {
      return fmt::format(
          "Error: 工具 {} "
          "在当前专家角色（{}）的权限白名单之外，不可使用。请改用白名单内的工具或直接"
          "输出分析结论。",
          name, rules_.role_name);
    }
    if (const auto* unreadable = std::get_if<UnreadableArguments>(&call.arguments)) {
      return "Error: " + unreadable->error;
    }
    // The variant holds JSON here, as the unreadable case has returned above; std::get would throw
    // otherwise.
    const json::Value& arguments = std::get<json::Value>(call.arguments);
    const PermissionCheck check{
        env_,    scope_.chat_id,           name,         arguments,           model_,
        content, options_.permission_mode, scope_.token, scope_.workspace_dir};
    // A refusal goes back to the model as this call's result, and the loop goes on.
    if (!check_tool_permission(check)) return refusal_text(options_.permission_mode, arguments);
    tools::ToolResult result = execute(name, arguments);
    return result.ok() ? std::move(result).text() : "Error: " + result.text();
  }

  tools::ToolResult execute(const std::string& name, const json::Value& arguments) {
    if (is_mcp_tool_name(name)) return call_mcp_tool(env_.mcp.get(), name, arguments, scope_.token);
    // Each built-in call gets a new image cache, so images loaded by one call are not shared with
    // the next through it.
    const tools::ToolContext context =
        tool_context(env_, options_, scope_, options_.permission_mode,
                     std::make_shared<tools::LoadedImageCache>());
    return tools::execute_builtin_tool(registry_, name, arguments, context);
  }

  const AgentEnvironment& env_;
  const SubAgentScope& scope_;
  const AgentRunOptions& options_;
  const SubAgentRules& rules_;
  account::InferenceClient client_;
  std::string model_;
  // Supplies the offered definitions and also runs the calls, so both see the same built-in tools.
  tools::ToolRegistry registry_;
  // Starts with two messages and only grows: after one answer with two calls it holds five, namely
  // system, user, assistant and two results.
  records::Conversation conversation_;
};

}  // namespace

// With no whitelist allowed() refuses nothing, so the role name, used only in that refusal, can
// stay empty.
SubAgentRules task_rules(std::uint64_t max_turns) {
  return SubAgentRules{
      .max_iterations = max_turns,
      .max_tokens = std::nullopt,
      .whitelist = std::nullopt,
      .role_name = {},
      .follows_resolved_model = false,
      .status_error = [](int /*status*/,
                         std::string_view body) { return fmt::format("服务端返回: {}", body); },
      .limit_error = std::string(kSubAgentLimitError)};
}

// The loop object is a temporary that lasts for this one expression, so the conversation is
// dropped and only the final result leaves.
tools::ToolResult run_sub_agent(const AgentEnvironment& env, const SubAgentScope& scope,
                                const AgentRunOptions& options, const std::string& user_message,
                                const SubAgentRules& rules) {
  return SubAgentLoop(env, scope, options, rules).run(user_message);
}

tools::ToolContext tool_context(const AgentEnvironment& env, const AgentRunOptions& options,
                                const SubAgentScope& scope, permission::PermissionMode mode,
                                std::shared_ptr<tools::LoadedImageCache> image_cache) {
  // The values are matched by position, so their order has to follow the members of ToolContext. A
  // missing data folder becomes an empty path.
  return tools::ToolContext{
      tools::ToolApp{env.emit, env.data_dir.value_or(std::filesystem::path())},
      scope.chat_id,
      scope.workspace_dir,
      options.image_model,
      options.video_model,
      options.music_model,
      env.pool,
      options.tool_output_budgets,
      env.session,
      env.indexer,
      std::move(image_cache),
      mode,
      scope.token,
      task_sub_agent_runner(env, scope)};
}

tools::SubAgentRunner task_sub_agent_runner(const AgentEnvironment& env, SubAgentScope scope) {
  // The runner owns its copy of the scope but refers to the environment, which must therefore
  // outlive each context holding the runner.
  return [&env, scope = std::move(scope)](const tools::SubAgentTask& task,
                                          const tools::ToolContext& /*context*/) {
    AgentRunOptions options = default_agent_run_options();
    options.model = task.model;
    options.system_prompt = task.system_prompt;
    options.context_window = kTaskContextWindow;
    // The loop itself counts by the limit passed to task_rules below, so the two values have to
    // agree.
    options.max_turns = task.max_turns;
    options.tools_enabled = true;
    options.permission_mode = task.permission_mode;
    options.tool_output_budgets.clear();
    return run_sub_agent(env, scope, options, task.prompt, task_rules(task.max_turns));
  };
}

}  // namespace quenlow::services::agent
