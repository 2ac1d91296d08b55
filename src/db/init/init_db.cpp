#include "db/init/init_db.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "db/init/migrations.h"
#include "db/init/page_size.h"
#include "db/init/schema.h"
#include "db/init/seed.h"
#include "db/init/todo_key.h"
#include "db/queries.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace {

// Creates `dir` and its missing parents owner-only; folders that exist keep their mode. The
// system's error number on failure, else 0.
int create_owner_only_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return 0;
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (int error = create_owner_only_dirs(parent)) return error;
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return errno;
  // Something that is not a folder is in the way (or a folder appeared meanwhile).
  return std::filesystem::is_directory(dir, ec) ? 0 : ENOTDIR;
}

// Owner-only when created here: the folder holds chats, memory and the account's traces.
void create_data_dir(const std::filesystem::path& app_data_dir) {
  if (int error = create_owner_only_dirs(app_data_dir)) {
    throw Error(Error::Kind::kStartup,
                "failed to create data directory: " + std::system_category().message(error));
  }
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

  enlarge_pages(file, options.busy_timeout);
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
