/*
 * Connects the context service's compaction to the agent's environment. It supplies a poster that
 * can refresh the session's token, a store over the database pool and a sink that turns a result
 * into a front-end event, then hands the work over. The result or error comes back unchanged.
 */
#include "services/agent/context_compaction.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "services/agent/token_refresh.h"
#include "services/agent/upstream_error.h"
#include "services/context/compaction_result.h"
#include "services/context/compaction_store.h"
#include "support/http/client.h"
#include "support/json/json.h"

namespace quenlow::services::agent {
namespace {

// Narrows the status to the 16-bit type that map_upstream_error() takes.
std::string mapped_upstream_error(int status, std::string_view body) {
  return map_upstream_error(static_cast<std::uint16_t>(status), body);
}

}  // namespace

// The session is read when the provider is called, not when it is made, so a later sign-in or new
// token is seen. No session or no sign-in gives nullopt.
context::AccessProvider session_access(std::shared_ptr<app::AccountSession> session,
                                       std::shared_ptr<const http::Client> client,
                                       EventEmitter emit) {
  return [session = std::move(session), client = std::move(client),
          emit = std::move(emit)]() -> std::optional<context::InferenceAccess> {
    if (!session) return std::nullopt;
    std::optional<app::ServerAuth> auth = session->get();
    if (!auth) return std::nullopt;
    context::InferenceAccess access{auth->base_url, auth->token, nullptr};
    // The refresh gets the sign-in data this access was built from. The move must come after
    // access has copied the address and token out of auth.
    access.refresh = [session, client, emit, snapshot = std::move(*auth)] {
      return refresh_server_token(*client, *session, emit, snapshot);
    };
    return access;
  };
}

void emit_context_compacted(const EventEmitter& emit, std::string_view chat_id,
                            const context::CompactionResult& result) {
  emit_event(emit, "agent:context_compacted",
             json::dump(context::context_compacted_payload(chat_id, result)));
}

std::variant<context::CompactionResult, context::CompactionError> compact_chat_context(
    const AgentEnvironment& env, const std::string& chat_id, std::string_view model,
    std::uint64_t context_window, bool is_auto) {
  // The refresh dereferences the client, so a default one is created when the environment has
  // none.
  std::shared_ptr<const http::Client> client =
      env.http ? env.http : std::make_shared<const http::Client>();
  const context::SummaryPoster poster = context::http_summary_poster(
      client, session_access(env.session, client, env.emit), mapped_upstream_error);
  // Captures env by reference, so the sink must not be kept beyond this call.
  const context::CompactionEventSink events = [&env](const std::string& id,
                                                     const context::CompactionResult& result) {
    emit_context_compacted(env.emit, id, result);
  };
  context::PoolCompactionStore store(env.pool);
  return context::compact_chat_context(store, poster, events, chat_id, model, context_window,
                                       is_auto);
}

}  // namespace quenlow::services::agent
