// Rows that statements read by position, as small records: to-dos, artifacts and agent
// references. Their JSON belongs to the commands that answer them.
#pragma once

#include <optional>
#include <string>

#include "db/row.h"

namespace quenlow::db {

// "SELECT id, content, status, COALESCE(depends_on, '[]') FROM todos ..."
struct Todo {
  std::string id;
  std::string content;
  std::string status;
  std::string depends_on;  // a JSON list of to-do ids

  static Todo from_row(const Row& row);
};

// "SELECT id, path, kind, tool_name, created_at FROM artifacts ..."
struct Artifact {
  std::string id;
  std::string path;
  std::string kind;
  std::optional<std::string> tool_name;
  std::string created_at;

  static Artifact from_row(const Row& row);
};

// "SELECT kind, name, created_at FROM agent_refs ..."
struct AgentRef {
  std::string kind;
  std::string name;
  std::string created_at;

  static AgentRef from_row(const Row& row);
};

}  // namespace quenlow::db
