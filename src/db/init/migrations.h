// The column migrations: each block adds, one ALTER TABLE at a time, exactly the columns its
// table lacks, so every start runs them all and a current database is left unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace quenlow::db::init {

// The `name` column of each row of a table_info query (such as "PRAGMA table_info(chats)"), in
// row order. Throws db::Error.
std::vector<std::string> table_columns(Connection& connection, std::string_view sql);

// The nine blocks in order, the legacy scheduled-task conversion inside the first; each block
// but the second and the last logs its line. The first failure throws db::Error; what ran before
// stays.
void run_column_migrations(Connection& connection);

}  // namespace quenlow::db::init
