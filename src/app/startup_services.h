// The services the start-up tasks call. Each belongs to the subsystem that builds it, which
// plugs it in in builtin_startup_services(); until then the task does nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

namespace quenlow::services::scheduler {
class SchedulerState;
}

namespace quenlow::app {

struct StartupServices {
  // Reconnects the enabled saved MCP servers, logging each failure itself.
  std::function<void(core::App& app)> restore_mcp_servers;
  // One incremental index run of `workspace` (returns at once while another run holds
  // `indexer`); the error text, or none on success.
  std::function<std::optional<std::string>(
      core::App& app, const db::Pool& pool,
      const std::shared_ptr<services::account::AccountSession>& session,
      const std::string& workspace,
      const std::shared_ptr<services::indexer::IndexerState>& indexer)>
      index_workspace;
  // The scheduler's loop; runs until app.shutdown_token() is cancelled.
  std::function<void(core::App& app, const db::Pool& pool,
                     const std::shared_ptr<services::scheduler::SchedulerState>& scheduler)>
      scheduler_loop;
  // Copies the built-in skills into the data folder; the error text, or none on success.
  std::function<std::optional<std::string>(core::App& app)> seed_builtin_skills;
};

// The services as built so far; a service whose subsystem is not built does nothing.
StartupServices builtin_startup_services();

}  // namespace quenlow::app
