#include "db/init/init_db.h"

#include <system_error>

#include "db/init/migrations.h"
#include "db/init/schema.h"
#include "db/init/seed.h"
#include "db/init/todo_key.h"
#include "db/queries.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace {

void create_data_dir(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(app_data_dir, ec);
  if (ec) throw Error(Error::Kind::kStartup, "failed to create data directory: " + ec.message());
}

void create_tables(Connection& connection) {
  for (const auto statement : kSchemaStatements) connection.execute(statement);
  for (const auto statement : kQueryIndexes) connection.execute(statement);
}

}  // namespace

Pool init_db(const std::filesystem::path& app_data_dir, const PoolOptions& options) {
  const auto logger = log::logger("quenlow::db::init");
  create_data_dir(app_data_dir);
  const auto file = app_data_dir / kDatabaseFileName;
  logger->info("Initializing database at: {}", file.string());

  Pool pool = Pool::open(file, options);
  {
    const Lease lease = pool.acquire();
    Connection& connection = *lease;
    create_tables(connection);
    logger->info("All tables created");
    run_column_migrations(connection);
    migrate_todo_key(connection);
    seed_builtin_agent(connection);
    connection.execute("UPDATE chats SET title = '新对话' WHERE title = 'Untitled'");
  }
  logger->info("Database initialized successfully");
  return pool;
}

}  // namespace quenlow::db::init
