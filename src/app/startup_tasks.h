// The background tasks the set-up step starts. None of them ends the process: failures are
// logged at WARN or dropped.
#pragma once

#include <chrono>
#include <memory>

#include "app/startup_services.h"
#include "db/pool.h"

namespace quenlow::services::account {
class AccountSession;
}

namespace quenlow::core {
class App;
}

namespace quenlow::services::indexer {
class IndexerState;
}

namespace quenlow::app {

inline constexpr std::chrono::milliseconds kLaunchIndexDelay{5000};

// After `delay`, indexes the bound workspace once: only when the setting workspace_dir exists
// and is not blank and a session is held at that moment. The value goes to the indexer as
// stored (not trimmed). A failed read and the index result are dropped without a log. Ends
// early when the process is ending. Runs on a task thread.
void start_indexer_on_launch(core::App& app, const db::Pool& pool,
                             const std::shared_ptr<services::account::AccountSession>& session,
                             const std::shared_ptr<services::indexer::IndexerState>& indexer,
                             const StartupServices& services, std::chrono::milliseconds delay);

// Seeds the built-in skills; an error is logged at WARN as "seed builtin skills failed: {}"
// under the target quenlow. Runs on a task thread.
void seed_builtin_skills_task(core::App& app, const StartupServices& services);

}  // namespace quenlow::app
