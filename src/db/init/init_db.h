// Opening quenlow.db at start-up and bringing it to the current layout. There is no schema
// version: every start runs the same sequence, and each step changes nothing once done.
#pragma once

#include <filesystem>

#include "db/pool.h"

namespace quenlow::db::init {

// The database file in the application data folder.
inline constexpr const char* kDatabaseFileName = "quenlow.db";

// Creates `app_data_dir` and quenlow.db as needed, creates missing tables, adds missing
// columns, converts legacy scheduled tasks and the to-do key, seeds the built-in agent row and
// renames "Untitled" chats; returns the pool. The agent's files are the set-up step's. Throws
// db::Error with the first failure's text ("failed to create data directory: …" or the
// database error).
// Called once, before anything else uses the database; blocks until done.
Pool init_db(const std::filesystem::path& app_data_dir, const PoolOptions& options = {});

}  // namespace quenlow::db::init
