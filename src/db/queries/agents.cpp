/*
 * Lists, fetches and updates rows of the agents table. Both selects are built around
 * kAgentColumns, and read_row<Agent> finds each field by column name, so a field whose column is
 * dropped from that list makes the read throw unless it is flagged kMayLackColumn.
 */
#include <string>

#include "db/queries.h"
#include "db/row_record.h"

namespace quenlow::db::queries {

namespace {

// The statement templates with kAgentColumns in place of "{}".
const std::string& list_agents_sql() {
  // Built on the first call, once even with concurrent callers, as C++ guarantees for a local
  // static; later calls share the same text.
  static const std::string sql = "SELECT " + std::string(kAgentColumns) +
                                 " FROM agents ORDER BY is_builtin DESC, created_at ASC";
  return sql;
}

const std::string& get_agent_sql() {
  static const std::string sql =
      "SELECT " + std::string(kAgentColumns) + " FROM agents WHERE id = $1";
  return sql;
}

// SQLite numbers named parameters by first appearance, so `$2` has index 1 here and `$1` index 10.
// The values land correctly because they are bound by name.
constexpr std::string_view kUpdateAgent =
    "UPDATE agents SET name = $2, description = $3, avatar = $4, system_prompt = $5,\n"
    "           style_preset = $6, style_prompt = $7, memory_enabled = $8, auto_reflect = $9,\n"
    "           default_model = $10, updated_at = datetime('now') WHERE id = $1";

}  // namespace

std::vector<Agent> list_agents(ConnectionRef db) {
  return db->prepare(list_agents_sql()).fetch_all(read_row<Agent>);
}

std::optional<Agent> get_agent(ConnectionRef db, std::string_view agent_id) {
  return db->prepare(get_agent_sql()).bind_all(agent_id).fetch_optional(read_row<Agent>);
}

// An unknown id changes no row and is not reported.
void update_agent(ConnectionRef db, const Agent& agent) {
  db->prepare(kUpdateAgent)
      .bind_all(agent.id, agent.name, agent.description, agent.avatar, agent.system_prompt,
                agent.style_preset, agent.style_prompt, agent.memory_enabled, agent.auto_reflect,
                agent.default_model)
      .run();
}

}  // namespace quenlow::db::queries
