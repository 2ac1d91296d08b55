#include "services/agent_files/agent_rows.h"

#include "db/queries.h"
#include "services/agent_files/agent_lookup.h"
#include "services/agent_files/error.h"

namespace quenlow::services::agent_files {

namespace {

constexpr std::string_view kInsertAgent =
    "INSERT INTO agents (id, name, description, avatar, system_prompt, style_preset, "
    "style_prompt, memory_enabled, auto_reflect, default_model, is_builtin, created_at, "
    "updated_at)\n"
    "           VALUES ($1, $2, $3, $4, '', 'balanced', '', 1, 1, '', 0, datetime('now'), "
    "datetime('now'))";

constexpr std::string_view kDeleteAgent = "DELETE FROM agents WHERE id = $1";
constexpr std::string_view kUnlinkChats = "UPDATE chats SET agent_id = '' WHERE agent_id = $1";

}  // namespace

db::Agent insert_agent(db::ConnectionRef db, const NewAgent& agent) {
  db->prepare(kInsertAgent).bind_all(agent.id, agent.name, agent.description, agent.avatar).run();
  std::optional<db::Agent> row = db::queries::get_agent(*db, agent.id);
  if (!row) throw db::row_not_found();
  return std::move(*row);
}

void update_agent_row(const db::Pool& pool, std::string_view agent_id,
                      const std::function<void(db::Agent&)>& change) {
  const db::Lease lease = pool.acquire();
  db::Transaction transaction(*lease);
  db::Agent agent = require_agent(*lease, agent_id);
  change(agent);
  db::queries::update_agent(*lease, agent);
  transaction.commit();
}

void delete_agent_row(const db::Pool& pool, std::string_view agent_id) {
  const db::Lease lease = pool.acquire();
  db::Transaction transaction(*lease);
  const db::Agent agent = require_agent(*lease, agent_id);
  if (agent.is_builtin) throw Error("小Q 是官方默认智能体，不可删除");
  lease->prepare(kDeleteAgent).bind_all(agent_id).run();
  lease->prepare(kUnlinkChats).bind_all(agent_id).run();
  transaction.commit();
}

}  // namespace quenlow::services::agent_files
