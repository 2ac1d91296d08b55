/*
 * Builds a `Model` from a row of `models` and writes one as JSON.
 */
#include "db/model.h"

#include "db/decode.h"
#include "support/json/io.h"

namespace quenlow::db {

// The numbers follow the column order of the `models` table, from `id` at 0 to `reasoning` at 9,
// so a change to either must be made in both.
Model Model::from_row(const Row& row) {
  Model model;
  model.id = get<std::string>(row, "id", 0);
  model.key = get<std::string>(row, "key", 1);
  model.display_name = get<std::string>(row, "display_name", 2);
  model.provider = get<std::string>(row, "provider", 3);
  model.upstream_host = get<std::string>(row, "upstream_host", 4);
  model.upstream_model = get<std::string>(row, "upstream_model", 5);
  model.api_key = get<std::string>(row, "api_key", 6);
  model.rate = get<double>(row, "rate", 7);
  model.enabled = get<bool>(row, "enabled", 8);
  model.reasoning = get<bool>(row, "reasoning", 9);
  return model;
}

void Model::serialize(std::string& out) const {
  json::Writer writer(out);
  json::write(writer, *this);
}

}  // namespace quenlow::db
