// Internal to src/db: one prepared statement with the column names of its current execution.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quenlow::db {

struct PreparedSlot {
  PreparedSlot() = default;
  PreparedSlot(const PreparedSlot&) = delete;
  PreparedSlot& operator=(const PreparedSlot&) = delete;
  ~PreparedSlot() { sqlite3_finalize(stmt); }

  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> names;
  bool in_use = false;
  bool writes = false;        // changes the database or opens a transaction: runs on the write path
  std::size_t last_rows = 0;  // rows of the last fetch_all
};

}  // namespace quenlow::db
