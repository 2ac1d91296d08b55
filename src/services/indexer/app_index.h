// Index runs started by the application (the start-up task, the agent loop's refresh): the
// registered session, events to every window, the process's shutdown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "services/indexer/index_run.h"

namespace quenlow::core {
class App;
}

namespace quenlow::services::indexer {

// The environment of runs of `app`; its token is the shutdown token. Any thread, once set-up
// has registered the account session.
IndexEnvironment app_index_environment(core::App& app, const db::Pool& pool);

// index_workspace with the environment of `app` and its registered IndexerState (none at once
// when no state is registered).
std::optional<std::string> index_app_workspace(core::App& app, const db::Pool& pool,
                                               std::string_view workspace);

}  // namespace quenlow::services::indexer
