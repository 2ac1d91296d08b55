// A chat's title from its first message: at once a fallback cut from the user's text, then, in
// the background, a short title a model writes for the request, applied only while the fallback
// still stands (a title renamed by hand meanwhile is kept). Both are announced with
// chat:title_updated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "records/event_sink.h"
#include "services/account/account_client.h"
#include "services/agent/run/run_state.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kTitlePrompt =
    "你是一个任务命名助手。根据用户的请求提炼这个任务的核心目的，生成一个简短的中文标题（4-12 "
    "个字，概括任务意图而非复述原文，例如“静默登录功能”“修复的登录超时 bug”）。直接输出标题本身，"
    "不要引号、句号或任何解释。";

// The first line that is not blank, without its leading "#", ">", "-" and "*" runs (in that
// order) and trimmed; cut to 24 characters and "…"; "新对话" when nothing is left. Pure.
std::string fallback_chat_title(std::string_view message);

// A model's answer as a title: trimmed, with the runs of quotes (" “ ”) and "。" at both ends
// removed and trimmed again; none when empty or 25 characters or more. Pure.
std::optional<std::string> clean_generated_title(std::string_view answer);

// What the background request needs; owned, so the task outlives the run.
struct TitleRequest {
  std::string chat_id;
  std::string model;      // the run's model as the run received it
  std::string user_text;  // the message as typed
  std::string fallback;   // the title the generated one may replace
};

// Asks the model for a title (not streamed, no token refresh, bounded time-outs) and stores it
// while the chat's title is still the fallback, then sends chat:title_updated. Every failure
// ends it silently. Never throws. Blocking; a background task.
void generate_chat_title(const account::AccountClient& client, const db::Pool& pool,
                         const records::EventEmitter& emit, const TitleRequest& request);

// The title step of a chat's first message: when its title is "新对话" or "Untitled", the
// fallback title is stored and announced and generate_chat_title starts in the background.
// Database errors are ignored. The run's thread.
void give_first_message_title(RunState& run);

}  // namespace quenlow::services::agent
