// Moves a database file made with smaller pages to the page size new files get, so a row of the
// semantic index fits one page.
#pragma once

#include "db/connection.h"

namespace quenlow::db::init {

// When the file's pages are smaller than kPageSize, rewrites it with VACUUM outside WAL mode
// (SQLite's rollback journal makes the copy all or nothing) and returns to WAL mode. A file
// another connection holds open, or a copy that fails (a full disk), keeps its pages and every
// row: WARN, and the start goes on. Needs the file to itself, so it runs before the pool is
// shared. Throws db::Error only when WAL mode cannot be set again.
void enlarge_pages(Connection& connection);

}  // namespace quenlow::db::init
