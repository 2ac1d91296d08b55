#include "app/startup_services.h"

namespace quenlow::app {

StartupServices builtin_startup_services() {
  StartupServices services;
  services.restore_mcp_servers = [](App&) {};
  services.index_workspace = [](App&, const db::Pool&,
                                const std::shared_ptr<services::account::AccountSession>&,
                                const std::string&, const std::shared_ptr<IndexerState>&) {
    return std::optional<std::string>();
  };
  services.scheduler_loop = [](App&, const db::Pool&, const std::shared_ptr<SchedulerState>&) {};
  services.seed_builtin_skills = [](App&) { return std::optional<std::string>(); };
  return services;
}

}  // namespace quenlow::app
