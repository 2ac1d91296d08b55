/*
 * Binds index runs to the application, taking the session, event output and shutdown token from
 * it.
 */
#include "services/indexer/app_index.h"

#include <memory>

#include "core/app.h"

namespace quenlow::services::indexer {

// The emitter holds `app` by reference, so neither the environment nor its account client may emit
// after `app` is gone.
IndexEnvironment app_index_environment(core::App& app, const db::Pool& pool) {
  records::EventEmitter emit = [&app](std::string_view event, std::string_view payload) {
    app.emit(event, payload);
  };
  return IndexEnvironment{
      pool, account::AccountClient(app.state<account::AccountSession>(), nullptr, emit), emit,
      app.shutdown_token()};
}

std::optional<std::string> index_app_workspace(core::App& app, const db::Pool& pool,
                                               std::string_view workspace) {
  const std::shared_ptr<IndexerState> state = app.state<IndexerState>();
  if (!state) return std::nullopt;
  return index_workspace(app_index_environment(app, pool), *state, workspace);
}

}  // namespace quenlow::services::indexer
