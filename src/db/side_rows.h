// Small row records of the chat's side tables: to-dos, artifacts and agent references, read by
// column name (read_row). Their JSON belongs to the commands that answer them.
#pragma once

#include <optional>
#include <string>

#include "support/json/record.h"

namespace quenlow::db {

// "SELECT id, content, status, COALESCE(depends_on, '[]') AS depends_on FROM todos ..."
struct Todo {
  std::string id;
  std::string content;
  std::string status;
  std::string depends_on;  // a JSON list of to-do ids

  static constexpr auto json_record() {
    using json::field;
    return json::record("Todo", field("id", &Todo::id), field("content", &Todo::content),
                        field("status", &Todo::status), field("depends_on", &Todo::depends_on));
  }
};

// "SELECT id, path, kind, tool_name, created_at FROM artifacts ..."
struct Artifact {
  std::string id;
  std::string path;
  std::string kind;
  std::optional<std::string> tool_name;
  std::string created_at;

  static constexpr auto json_record() {
    using json::field;
    return json::record("Artifact", field("id", &Artifact::id), field("path", &Artifact::path),
                        field("kind", &Artifact::kind), field("tool_name", &Artifact::tool_name),
                        field("created_at", &Artifact::created_at));
  }
};

// "SELECT kind, name, created_at FROM agent_refs ..."
struct AgentRef {
  std::string kind;
  std::string name;
  std::string created_at;

  static constexpr auto json_record() {
    using json::field;
    return json::record("AgentRef", field("kind", &AgentRef::kind), field("name", &AgentRef::name),
                        field("created_at", &AgentRef::created_at));
  }
};

}  // namespace quenlow::db
