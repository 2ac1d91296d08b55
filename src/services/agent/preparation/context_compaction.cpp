/*
 * Connects the context compaction to a run's environment. compact_chat_context builds three
 * adapters, a poster for the summary request, a sink for the result event and a store over the
 * pool, and passes them to the function of the same name in the context namespace, which does the
 * work. The cancellation token travels inside the poster and so reaches only the request.
 */
#include "services/agent/preparation/context_compaction.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "services/account/inference_client.h"
#include "services/context/compaction_result.h"
#include "services/context/compaction_store.h"
#include "support/json/io.h"

namespace quenlow::services::agent {
namespace {

// The summary request is bounded like every other request to the account server.
constexpr std::chrono::milliseconds kSummaryConnectTimeout{10'000};
constexpr std::chrono::milliseconds kSummaryTotalTimeout{300'000};

}  // namespace

context::SummaryPoster account_summary_poster(account::AccountClient account,
                                              runtime::CancellationToken token) {
  // The poster owns its client and token, so it stays usable after this function's arguments are
  // gone.
  return [client = account::InferenceClient(std::move(account)),
          token = std::move(token)](const records::ChatCompletionRequest& request)
             -> std::variant<std::string, context::CompactionFailure> {
    try {
      return client.post(
          request,
          {.connect_timeout = kSummaryConnectTimeout, .total_timeout = kSummaryTotalTimeout},
          token);
    } catch (const account::AccountError& error) {
      // Only account errors become a failure value; other exceptions leave the poster and reach
      // whoever called it.
      return context::CompactionFailure{error.what()};
    }
  };
}

void emit_context_compacted(const EventEmitter& emit, std::string_view chat_id,
                            const context::CompactionResult& result) {
  records::emit(emit, context::context_compacted_event(chat_id, result));
}

std::variant<context::CompactionResult, context::CompactionError> compact_chat_context(
    const AgentEnvironment& env, const std::string& chat_id, std::string_view model,
    std::uint64_t context_window, bool is_auto, const runtime::CancellationToken& token) {
  const context::SummaryPoster poster = account_summary_poster(account_client(env), token);
  // Captures `env` by reference, so this sink must not be kept beyond the call.
  const context::CompactionEventSink events = [&env](const std::string& id,
                                                     const context::CompactionResult& result) {
    emit_context_compacted(env.emit, id, result);
  };
  context::PoolCompactionStore store(env.pool);
  return context::compact_chat_context(store, poster, events, chat_id, model, context_window,
                                       is_auto);
}

}  // namespace quenlow::services::agent
