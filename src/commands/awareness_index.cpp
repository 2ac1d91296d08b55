// The awareness index and statistics, the activity figures and the daily log.
#include "services/agent_files/awareness_index.h"

#include <chrono>

#include "commands/awareness.h"
#include "core/app.h"
#include "db/pool.h"
#include "services/agent_files/agent_lookup.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/paths.h"
#include "services/workspace/activity.h"
#include "support/text/trim.h"

namespace quenlow::commands::agents {

namespace fs = std::filesystem;
namespace files = services::agent_files;

// Checks the agent, lets ensure_awareness_files run on its folder and only then indexes it, so the
// index covers the files as that step leaves them. The result is the number that the indexing
// returns.
std::uint64_t rebuild_awareness_index(core::App& app, db::Pool& pool, const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  files::ensure_awareness_files(data, args.agent_id);
  return files::rebuild_awareness_index(files::agent_awareness_dir(data, args.agent_id));
}

AwarenessIndexStatus get_awareness_index(core::App& app, db::Pool& pool, const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const auto count = files::read_awareness_index_count(
      files::agent_awareness_dir(app_data_dir(app), args.agent_id));
  // No stored count and a stored count of 0 are different answers: the first gives 0 with
  // "not_created", the second 0 with "ready". Callers must look at the status, not the number.
  // Asking does not build the index.
  if (!count) return {0, "not_created"};
  return {*count, "ready"};
}

records::AwarenessIndexStats get_awareness_stats(core::App& app, db::Pool& pool,
                                                 const AgentIdArgs& args) {
  files::require_agent(pool, args.agent_id);
  const fs::path data = app_data_dir(app);
  // Same preparation as in rebuild_awareness_index, so the statistics and the index start from the
  // same set of files.
  files::ensure_awareness_files(data, args.agent_id);
  return files::awareness_stats(files::agent_awareness_dir(data, args.agent_id));
}

records::AwarenessActivity get_awareness_activity(core::App& app, db::Pool& pool,
                                                  const AgentWorkspaceArgs& args) {
  files::require_agent(pool, args.agent_id);
  // The workspace comes from the caller, trimmed, and not from the bound workspace in the
  // database; the pool serves only the agent check.
  return services::workspace::awareness_activity(app_data_dir(app), args.agent_id,
                                                 fs::path(std::string(text::trim(args.workspace))),
                                                 std::chrono::system_clock::now());
}

// Needs neither app nor agent: the logs are found from the trimmed workspace path and the current
// time.
std::vector<records::DailyLogGroup> list_daily_logs(const WorkspaceArgs& args) {
  return services::workspace::daily_logs(fs::path(std::string(text::trim(args.workspace))),
                                         std::chrono::system_clock::now());
}

}  // namespace quenlow::commands::agents
