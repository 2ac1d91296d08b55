#include "services/agent_files/builtin_agent_files.h"

#include <exception>
#include <string>

#include "db/pool.h"
#include "db/queries.h"
#include "services/agent_files/awareness_files.h"
#include "services/agent_files/error.h"
#include "services/agent_files/legacy_files.h"

namespace quenlow::services::agent_files {

void prepare_builtin_agent_files(db::Pool& pool, const std::filesystem::path& app_data_dir) {
  try {
    ensure_awareness_files(app_data_dir, db::queries::kBuiltinAgentId);
  } catch (const Error& error) {
    throw Error(std::string("awareness files init failed: ") + error.what());
  }
  try {
    const db::Lease lease = pool.acquire();
    migrate_legacy_files(*lease, app_data_dir);
  } catch (const std::exception&) {
    // This step never stops start-up; what it copied before the failure stays.
  }
}

}  // namespace quenlow::services::agent_files
