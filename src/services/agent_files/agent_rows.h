// The rows of `agents` that the agent commands write: a new agent, an update read and written in
// one transaction, and a deletion that leaves no chat naming the deleted agent.
#pragma once

#include <functional>
#include <string_view>

#include "db/agent.h"
#include "db/pool.h"

namespace quenlow::services::agent_files {

// The new row: style preset 'balanced', memory and reflection on, no default model, not
// built-in, both times datetime('now').
struct NewAgent {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view avatar;
};

// Inserts the row and reads it back. Throws db::Error (row_not_found() when the read-back finds
// nothing).
db::Agent insert_agent(db::ConnectionRef db, const NewAgent& agent);

// Loads the agent (require_agent's errors), lets `change` edit the loaded row and stores every
// editable field with a new `updated_at`, all in one transaction, so concurrent updates of one
// agent never write back values another has just replaced. `change` may throw to change
// nothing.
void update_agent_row(const db::Pool& pool, std::string_view agent_id,
                      const std::function<void(db::Agent&)>& change);

// In one transaction: loads the agent (require_agent's errors), refuses the built-in agent with
// "小Q 是官方默认智能体，不可删除", deletes the row and blanks `chats.agent_id` of its chats, so
// they fall back to the built-in agent. Throws Error or db::Error; nothing changes then.
void delete_agent_row(const db::Pool& pool, std::string_view agent_id);

}  // namespace quenlow::services::agent_files
