#include "db/tuple_rows.h"

#include "db/decode.h"

namespace quenlow::db {

Todo Todo::from_row(const Row& row) {
  auto [id, content, status, depends_on] =
      map_tuple_row<std::string, std::string, std::string, std::string>(row);
  return {std::move(id), std::move(content), std::move(status), std::move(depends_on)};
}

Artifact Artifact::from_row(const Row& row) {
  auto [id, path, kind, tool_name, created_at] =
      map_tuple_row<std::string, std::string, std::string, std::optional<std::string>, std::string>(
          row);
  return {std::move(id), std::move(path), std::move(kind), std::move(tool_name),
          std::move(created_at)};
}

AgentRef AgentRef::from_row(const Row& row) {
  auto [kind, name, created_at] = map_tuple_row<std::string, std::string, std::string>(row);
  return {std::move(kind), std::move(name), std::move(created_at)};
}

}  // namespace quenlow::db
