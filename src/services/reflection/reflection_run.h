// One reflection run: the recent conversation of a workspace turned into changes of an agent's
// memory for that workspace (memory.md) and of the user profile (user_profile.md), asked of
// the model on the account server, with an entry in the reflection log and, for a run of a
// chat that changed something, the pseudo tool call "记忆更新" in that chat. Progress reaches
// the windows as reflection:progress events.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "records/event_sink.h"
#include "services/account/account_client.h"
#include "services/reflection/reflection_locks.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::reflection {

// A run's failure; what() is the text the run ends with.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kUnknownAgentError = "智能体不存在";

// Mirrors an agent's awareness files and memory into the bound workspace; never fails.
using SyncAwareness = std::function<void(const std::string& agent_id)>;

// What a run needs of the program.
struct ReflectionEnvironment {
  db::Pool pool;
  std::filesystem::path data_dir;  // the application data folder; empty: not resolved
  account::AccountClient account;
  records::EventEmitter emit;         // events to every window
  SyncAwareness sync_awareness;       // none: nothing is mirrored
  runtime::CancellationToken cancel;  // the process ending
  // Shared by every run of the process (app_reflection_environment gives the application's);
  // the default serves the runs of this environment and its copies.
  std::shared_ptr<ReflectionLocks> locks = std::make_shared<ReflectionLocks>();
};

// Sends reflection:progress {message, status}; a failure to send is ignored.
void emit_reflection_progress(const records::EventEmitter& emit, std::string_view status,
                              std::string_view message);

// The model's answer to `prompt` ("tier:performance", 4096 tokens, not streamed, connect 10 s,
// total 300 s, no refresh or retry). Throws account::AccountError with the run's texts.
std::string request_reflection(const ReflectionEnvironment& env, std::string prompt);

// Runs one reflection for `agent_id` in `workspace`, for the chat when one is given. Throws
// Error (or db::Error for a chat list or messages that cannot be read) with the text the run
// ends with; an agent id that is not one plain path component is refused with
// kUnknownAgentError before anything happens. Memory, profile and log files that exist but
// cannot be read or parsed are left unchanged. Runs of one memory folder wait for each other
// (env.locks), and the answer's actions apply to each file as it is when it is written, so
// neither another run's change nor the user's own save in between is lost. Blocking; any
// thread.
void reflect_memory(const ReflectionEnvironment& env, const std::string& agent_id,
                    const std::string& workspace, const std::optional<std::string>& chat_id);

}  // namespace quenlow::services::reflection
