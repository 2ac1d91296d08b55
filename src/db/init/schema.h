// The tables and indexes of quenlow.db, each created only where missing.
#pragma once

#include <array>
#include <string_view>

namespace quenlow::db::init {

// The creation statements in the order they run: 18 tables and the semantic-index index.
// `chats` has no `work_dir` here; every database gains it through the column migrations.
extern const std::array<std::string_view, 19> kSchemaStatements;

// Indexes added for the shared queries' speed, created after the tables.
extern const std::array<std::string_view, 1> kQueryIndexes;

}  // namespace quenlow::db::init
