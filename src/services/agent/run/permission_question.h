// The permission gate of a tool call: the fixed rules (permission::decide_tool_permission over
// the mode, the call, the chat's always-allow answers and the command classifier), and, when
// they ask, the question to the user: a one-sentence intent, an entry in PermissionResponders,
// agent:permission_request, and the wait for approve_tool / deny_tool or the run's
// cancellation. Used by the run, and by the sub-agent loops with the run's chat, mode and
// token.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/agent/run/agent_environment.h"
#include "services/permission/permission_mode.h"
#include "services/tools/registry.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kFallbackIntent = "该命令属于敏感操作，请确认后决定是否允许。";
inline constexpr std::string_view kIntentSystemPrompt =
    "你是一个命令解析助手。用一句简短的中文说明给定 shell 命令的用途与影响（不超过 60 字），"
    "直接输出说明本身，不要任何前缀或引号。";
// The intent request is bounded like every request to the account server; its expiry gives the
// fallback intent.
inline constexpr std::chrono::milliseconds kIntentConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kIntentTotalTimeout{120'000};

// One check, everything borrowed for its duration.
struct PermissionCheck {
  const AgentEnvironment& env;
  std::string_view chat_id;
  const tools::TypedCall& call;  // the gate reads the command its tool's record names
  std::string_view model;        // the run's live model, for the intent request
  std::string_view reply_text;   // what the model wrote before its calls in this reply
  permission::PermissionMode mode;
  const runtime::CancellationToken& token;
  const std::filesystem::path& workspace_dir;  // the run's working folder, for Bash commands
};

// True when the call may run. May wait for the user until the answer or `token`'s
// cancellation; every way out leaves no entry of its question in PermissionResponders. Blocking,
// on the run's thread.
bool check_tool_permission(const PermissionCheck& check);

// The sentence shown with a question: the reply text trimmed and cut to 300 characters, else
// the model's one-sentence explanation of `command` (max_tokens 200, temperature 0.3), else
// kFallbackIntent (signed out, a failed or refused request, an unusable answer).
std::string permission_intent(const AgentEnvironment& env, std::string_view model,
                              std::string_view reply_text, std::string_view command,
                              const runtime::CancellationToken& token);

}  // namespace quenlow::services::agent
