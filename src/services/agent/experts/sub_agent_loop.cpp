#include "services/agent/experts/sub_agent_loop.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "services/account/account_client.h"
#include "services/account/account_url.h"
#include "services/agent/run/call_records.h"
#include "services/agent/run/inference_request.h"
#include "services/agent/run/mcp_tools.h"
#include "services/agent/run/permission_question.h"
#include "services/tools/registry.h"
#include "services/tools/tool_context.h"
#include "support/http/error.h"
#include "support/http/response_stream.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

constexpr std::uint64_t kTaskContextWindow = 32000;

// Ends the run with its error text.
struct SubAgentFailure {
  std::string text;
};

// One call of an answer, read as the loops read it.
struct SubAgentCall {
  std::string id;
  std::string name;
  std::string arguments;  // the text as written, "{}" when absent
  json::Value parsed;     // null when the text is not JSON
};

const json::Value* member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

SubAgentCall read_call(const json::Value& call) {
  const json::Value* function = member(call, "function");
  const json::Value& source = function ? *function : call;
  SubAgentCall out{string_member(call, "id"), string_member(source, "name"), "{}", nullptr};
  if (const json::Value* arguments = member(source, "arguments");
      arguments && arguments->is_string()) {
    out.arguments = arguments->get<std::string>();
  }
  out.parsed = json::Value::parse(out.arguments, nullptr, false);
  if (out.parsed.is_discarded()) out.parsed = nullptr;
  return out;
}

class SubAgentLoop {
 public:
  SubAgentLoop(const AgentEnvironment& env, const SubAgentScope& scope,
               const AgentRunOptions& options, const SubAgentRules& rules)
      : env_(env),
        scope_(scope),
        options_(options),
        rules_(rules),
        client_(account_client(env)),
        model_(options.model),
        registry_(tools::builtin_tools()) {}

  tools::ToolResult run(const std::string& user_message) {
    try {
      if (!client_.signed_in()) throw SubAgentFailure{std::string(account::kSignedOutError)};
      conversation_ = json::Value::array({{{"content", options_.system_prompt}, {"role", "system"}},
                                          {{"content", user_message}, {"role", "user"}}});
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
    const json::Value answer = request();
    const json::Value* choices = member(answer, "choices");
    if (!choices || !choices->is_array() || choices->empty()) throw SubAgentFailure{"No choices"};
    const json::Value& choice = choices->front();
    const json::Value* message = member(choice, "message");
    if (!message) throw SubAgentFailure{"No message"};
    const json::Value* finish = member(choice, "finish_reason");
    const bool calls_tools = (finish && finish->is_string() && *finish == "tool_calls") ||
                             member(*message, "tool_calls");
    std::string content = string_member(*message, "content");
    if (!calls_tools) return content;

    const json::Value* calls = member(*message, "tool_calls");
    json::Value assistant = {{"content", content},
                             {"role", "assistant"},
                             {"tool_calls", calls ? *calls : json::Value::array()}};
    if (std::string reasoning = string_member(*message, "reasoning_content"); !reasoning.empty()) {
      assistant["reasoning_content"] = std::move(reasoning);
    }
    conversation_.push_back(std::move(assistant));
    if (!calls || !calls->is_array()) return content;
    for (const json::Value& call : *calls) {
      const SubAgentCall read = read_call(call);
      conversation_.push_back(
          {{"content", result_text(read, content)}, {"role", "tool"}, {"tool_call_id", read.id}});
    }
    return std::nullopt;
  }

  // The answer's body, parsed; a failed exchange ends the run.
  json::Value request() {
    account::AccountCall call{.path = account::kInferenceChatPath,
                              .body = json::dump(body()),
                              .connect_timeout = kInferenceConnectTimeout,
                              .total_timeout = kInferenceTotalTimeout,
                              .refresh_on_401 = false};
    http::ResponseStream response = client_.open(call, scope_.token);
    if (rules_.follows_resolved_model) {
      if (std::optional<std::string> resolved =
              resolved_tier_model(model_, response.header("x-resolved-model"))) {
        model_ = std::move(*resolved);
      }
    }
    if (response.status() < 200 || response.status() > 299) {
      std::string text;
      try {
        text = response.read_body();
      } catch (const http::Error&) {
      }
      throw SubAgentFailure{rules_.status_error(response.status(), text)};
    }
    const std::string text = response.read_body();
    try {
      return json::Value::parse(text);
    } catch (const json::Value::parse_error& error) {
      throw SubAgentFailure{error.what()};
    }
  }

  json::Value body() const {
    json::Value body = {{"messages", conversation_},
                        {"model", model_},
                        {"stream", false},
                        {"temperature", request_temperature(options_)}};
    if (rules_.max_tokens) body["max_tokens"] = *rules_.max_tokens;
    const std::vector<ToolDefinition> offered = offered_definitions();
    if (!offered.empty()) {
      body["tools"] = to_openai_tools(offered);
      body["tool_choice"] = "auto";
    }
    return body;
  }

  // The built-in tools and the MCP tools connected now; a whitelist keeps its built-in tools.
  std::vector<ToolDefinition> offered_definitions() const {
    if (!options_.tools_enabled) return {};
    std::vector<tools::McpToolRef> mcp_tools;
    if (env_.mcp) mcp_tools = env_.mcp->collect();
    std::vector<ToolDefinition> definitions = tools::tool_definitions(registry_, mcp_tools);
    if (rules_.whitelist) {
      std::erase_if(definitions,
                    [this](const ToolDefinition& definition) { return !allowed(definition.name); });
    }
    return definitions;
  }

  bool allowed(std::string_view name) const {
    return !rules_.whitelist ||
           (!is_mcp_tool_name(name) &&
            std::ranges::find(*rules_.whitelist, name) != rules_.whitelist->end());
  }

  // The text the model gets for one call: the whitelist refusal, the gate's refusal, or the
  // tool's result ("Error: …" for a failure).
  std::string result_text(const SubAgentCall& call, std::string_view content) {
    if (!allowed(call.name)) {
      return fmt::format(
          "Error: 工具 {} "
          "在当前专家角色（{}）的权限白名单之外，不可使用。请改用白名单内的工具或直接"
          "输出分析结论。",
          call.name, rules_.role_name);
    }
    const PermissionCheck check{
        env_,    scope_.chat_id,           call.name,    call.parsed,         model_,
        content, options_.permission_mode, scope_.token, scope_.workspace_dir};
    if (!check_tool_permission(check)) return refusal_text(options_.permission_mode, call.parsed);
    tools::ToolResult result = execute(call);
    return result.ok() ? std::move(result).text() : "Error: " + result.text();
  }

  tools::ToolResult execute(const SubAgentCall& call) {
    if (is_mcp_tool_name(call.name)) {
      return call_mcp_tool(env_.mcp.get(), call.name, call.arguments, scope_.token);
    }
    const tools::ToolContext context{
        tools::ToolApp{env_.emit, env_.data_dir.value_or(std::filesystem::path())},
        scope_.chat_id,
        scope_.workspace_dir,
        options_.image_model,
        options_.video_model,
        options_.music_model,
        env_.pool,
        options_.tool_output_budgets,
        env_.session,
        env_.indexer,
        std::make_shared<tools::LoadedImageCache>(),
        options_.permission_mode,
        scope_.token,
        task_sub_agent_runner(env_, scope_)};
    return tools::execute_builtin_tool(registry_, call.name, call.parsed, context);
  }

  const AgentEnvironment& env_;
  const SubAgentScope& scope_;
  const AgentRunOptions& options_;
  const SubAgentRules& rules_;
  account::AccountClient client_;
  std::string model_;
  tools::ToolRegistry registry_;
  json::Value conversation_;
};

}  // namespace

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

tools::ToolResult run_sub_agent(const AgentEnvironment& env, const SubAgentScope& scope,
                                const AgentRunOptions& options, const std::string& user_message,
                                const SubAgentRules& rules) {
  return SubAgentLoop(env, scope, options, rules).run(user_message);
}

tools::SubAgentRunner task_sub_agent_runner(const AgentEnvironment& env, SubAgentScope scope) {
  return [&env, scope = std::move(scope)](const tools::SubAgentTask& task,
                                          const tools::ToolContext& /*context*/) {
    AgentRunOptions options = default_agent_run_options();
    options.model = task.model;
    options.system_prompt = task.system_prompt;
    options.context_window = kTaskContextWindow;
    options.max_turns = task.max_turns;
    options.tools_enabled = true;
    options.permission_mode = task.permission_mode;
    options.tool_output_budgets.clear();
    return run_sub_agent(env, scope, options, task.prompt, task_rules(task.max_turns));
  };
}

}  // namespace quenlow::services::agent
