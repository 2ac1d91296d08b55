#include "db/agent.h"

#include "db/decode.h"
#include "support/json/io.h"

namespace quenlow::db {

Agent Agent::from_row(const Row& row) {
  Agent agent;
  agent.id = get<std::string>(row, "id", 0);
  agent.name = get<std::string>(row, "name", 1);
  agent.description = get<std::string>(row, "description", 2);
  agent.avatar = get<std::string>(row, "avatar", 3);
  agent.system_prompt = get<std::string>(row, "system_prompt", 4);
  agent.style_preset = get<std::string>(row, "style_preset", 5);
  agent.style_prompt = get<std::string>(row, "style_prompt", 6);
  agent.memory_enabled = get<bool>(row, "memory_enabled", 7);
  agent.auto_reflect = get<bool>(row, "auto_reflect", 8);
  agent.default_model = get<std::string>(row, "default_model", 9);
  agent.is_builtin = get<bool>(row, "is_builtin", 10);
  agent.created_at = get<std::string>(row, "created_at", 11);
  agent.updated_at = get<std::string>(row, "updated_at", 12);
  return agent;
}

void Agent::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

std::string Agent::to_json_text() const {
  return json::write(*this);
}

}  // namespace quenlow::db
