// Compaction with the run's surroundings: the login from the account session (with the token
// refresh that tells the front end), the account server's error texts, the shared HTTP client,
// the database pool as the store and the environment's emitter for agent:context_compacted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "services/agent/agent_environment.h"
#include "services/context/compaction.h"
#include "services/context/summary_poster.h"

namespace quenlow::services::agent {

// The login of `session` for account-server calls: each call copies the session under its read
// lock (none while signed out or without a session); the copy's `refresh` runs
// `refresh_server_token` on `client`, so auth:refreshed / auth:refresh_failed reach `emit`.
context::AccessProvider session_access(std::shared_ptr<app::AccountSession> session,
                                       std::shared_ptr<const http::Client> client,
                                       EventEmitter emit);

// Sends agent:context_compacted for the chat through `emit`; a failure to send is ignored.
void emit_context_compacted(const EventEmitter& emit, std::string_view chat_id,
                            const context::CompactionResult& result);

// One compaction run of `chat_id` in `env` (manual with is_auto false, the loop's check with
// true): the result, also emitted, or the storage error's text / "对话不存在" without an event.
// Blocking, on the caller's thread; holds no lock across the request.
std::variant<context::CompactionResult, context::CompactionError> compact_chat_context(
    const AgentEnvironment& env, const std::string& chat_id, std::string_view model,
    std::uint64_t context_window, bool is_auto);

}  // namespace quenlow::services::agent
