// Compaction with the run's surroundings: the summary request through the account client (with
// the token refresh that tells the front end and the account server's error texts), the
// database pool as the store and the environment's emitter for agent:context_compacted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "services/agent/run/agent_environment.h"
#include "services/context/compaction.h"
#include "support/runtime/cancellation.h"

namespace quenlow::services::agent {

// The summary request of compaction: one whole (not streamed) POST to the inference endpoint
// through `account`, ended by `token` (the run's, for the loop's compaction); its failures
// carry the client's texts.
context::SummaryPoster account_summary_poster(account::AccountClient account,
                                              runtime::CancellationToken token = {});

// Sends agent:context_compacted for the chat through `emit`; a failure to send is ignored.
void emit_context_compacted(const EventEmitter& emit, std::string_view chat_id,
                            const context::CompactionResult& result);

// One compaction run of `chat_id` in `env` (manual with is_auto false, the loop's check with
// true): the result, also emitted, or the storage error's text / "对话不存在" without an event.
// The summary request ends on `token`. Blocking, on the caller's thread; holds no lock across
// the request.
std::variant<context::CompactionResult, context::CompactionError> compact_chat_context(
    const AgentEnvironment& env, const std::string& chat_id, std::string_view model,
    std::uint64_t context_window, bool is_auto, const runtime::CancellationToken& token = {});

}  // namespace quenlow::services::agent
