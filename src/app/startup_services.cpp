#include "app/startup_services.h"

#include "commands/mcp.h"
#include "commands/skill_seeding.h"

namespace quenlow::app {

StartupServices builtin_startup_services() {
  StartupServices services;
  services.restore_mcp_servers = commands::mcp::restore_mcp_servers;
  services.index_workspace =
      [](core::App&, const db::Pool&, const std::shared_ptr<services::account::AccountSession>&,
         const std::string&, const std::shared_ptr<services::indexer::IndexerState>&) {
        return std::optional<std::string>();
      };
  services.scheduler_loop = [](core::App&, const db::Pool&,
                               const std::shared_ptr<services::scheduler::SchedulerState>&) {};
  services.seed_builtin_skills = commands::skills::seed_builtin_skills;
  return services;
}

}  // namespace quenlow::app
