/*
 * Brings an older database's tables up to the columns the code now expects.
 * `run_column_migrations` goes through its blocks in a fixed order; in each, `add_missing`
 * compares the wanted columns with what `table_columns` reads and alters the table for the
 * difference. The first block also rewrites legacy task rows through `convert_legacy_task`. No
 * transaction is opened here and no version number is kept: the schema itself records progress, so
 * a run that stopped midway is taken up by the next. The tables must exist beforehand.
 */
#include "db/init/migrations.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "db/decode.h"
#include "db/init/legacy_task.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace {

struct ColumnDef {
  std::string_view name;
  std::string_view definition;
};

bool contains(const std::vector<std::string>& columns, std::string_view name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// Adds each listed column the table lacks, in list order, against one reading of its columns.
void add_missing(Connection& connection, std::string_view table, std::string_view columns_sql,
                 std::initializer_list<ColumnDef> defs) {
  // A missing table reads as no columns at all, so the first ALTER TABLE below then fails.
  const auto columns = table_columns(connection, columns_sql);
  for (const auto& def : defs) {
    if (contains(columns, def.name)) continue;
    // Names and definitions cannot be bound as parameters, so they are joined as text and must be
    // constants. SQLite accepts a NOT NULL column here only with a default that is not NULL.
    connection.execute("ALTER TABLE " + std::string(table) + " ADD COLUMN " +
                       std::string(def.name) + " " + std::string(def.definition));
  }
}

void log_finished(std::string_view line) {
  log::logger("quenlow::db::init")->info("{}", line);
}

// A legacy row has a `cron` and still the '{}' that ADD COLUMN gave its `schedule`. Conversion
// replaces that '{}', so a row is converted once; "every_30m", for instance, becomes an interval
// of 1,800,000 ms.
void convert_legacy_tasks(Connection& connection) {
  const auto count =
      connection
          .prepare("SELECT COUNT(*) FROM scheduled_tasks WHERE schedule = '{}' AND cron != ''")
          .fetch_one([](const Row& row) { return get_at<std::int64_t>(row, 0); });
  if (count < 1) return;
  const auto rows =
      connection
          .prepare(
              "SELECT id, cron, prompt FROM scheduled_tasks WHERE schedule = '{}' AND cron != ''")
          .fetch_all(map_tuple_row<std::string, std::string, std::string>);
  // The rows were all fetched before the first UPDATE, so no open SELECT walks the table while it
  // changes.
  for (const auto& [id, cron, prompt] : rows) {
    const auto converted = convert_legacy_task(cron, prompt);
    connection
        .prepare("UPDATE scheduled_tasks SET name = ?, schedule = ?, payload = ? WHERE id = ?")
        .bind_at(1, converted.name)
        .bind_at(2, converted.schedule)
        .bind_at(3, converted.payload)
        .bind_at(4, id)
        .run();
  }
}

void migrate_scheduled_tasks(Connection& connection) {
  add_missing(connection, "scheduled_tasks",
              "SELECT name FROM pragma_table_info('scheduled_tasks')",
              {{"name", "TEXT NOT NULL DEFAULT ''"},
               {"schedule", "TEXT NOT NULL DEFAULT '{}'"},
               {"payload", "TEXT NOT NULL DEFAULT '{}'"},
               {"delete_after_run", "INTEGER NOT NULL DEFAULT 0"},
               {"next_run", "TEXT"}});
  // Must follow `add_missing`: the conversion reads `schedule` and writes `name` and `payload`,
  // which an older table lacks until then.
  convert_legacy_tasks(connection);
  log_finished("scheduled_tasks migration finished");
}

constexpr std::string_view kChatColumns = "PRAGMA table_info(chats)";

}  // namespace

// An unknown table or index gives an empty list, not an error.
std::vector<std::string> table_columns(Connection& connection, std::string_view sql) {
  return connection.prepare(sql).fetch_all(
      [](const Row& row) { return get<std::string>(row, "name"); });
}

void run_column_migrations(Connection& connection) {
  migrate_scheduled_tasks(connection);

  add_missing(connection, "chats", kChatColumns,
              {{"pinned", "INTEGER NOT NULL DEFAULT 0"},
               {"archived", "INTEGER NOT NULL DEFAULT 0"},
               {"group_name", "TEXT"},
               {"work_dir", "TEXT"}});

  add_missing(connection, "chats", kChatColumns,
              {{"workspace_mode", "TEXT NOT NULL DEFAULT 'chat'"},
               {"team_mode", "TEXT NOT NULL DEFAULT 'agent'"},
               {"spec_enabled", "INTEGER NOT NULL DEFAULT 0"},
               {"goal_enabled", "INTEGER NOT NULL DEFAULT 0"},
               {"goal_objective", "TEXT"},
               {"plan_json", "TEXT"},
               {"plan_status", "TEXT NOT NULL DEFAULT 'none'"}});
  log_finished("chats quest columns migration finished");

  add_missing(connection, "chats", kChatColumns,
              {{"context_summary", "TEXT"}, {"summary_seq", "INTEGER NOT NULL DEFAULT -1"}});
  log_finished("chats compress columns migration finished");

  add_missing(connection, "chats", kChatColumns, {{"task_id", "TEXT"}});
  log_finished("chats task columns migration finished");

  add_missing(connection, "todos", "PRAGMA table_info(todos)",
              {{"depends_on", "TEXT NOT NULL DEFAULT '[]'"}});
  log_finished("todos depends_on migration finished");

  add_missing(connection, "chats", kChatColumns, {{"agent_id", "TEXT NOT NULL DEFAULT ''"}});
  log_finished("chats agent_id migration finished");

  add_missing(connection, "agents", "PRAGMA table_info(agents)",
              {{"auto_reflect", "INTEGER NOT NULL DEFAULT 1"}});
  log_finished("agents auto_reflect migration finished");

  // NULL in the rows stored before the size was kept; the index then covers the stamps again.
  add_missing(connection, "semantic_index", "PRAGMA table_info(semantic_index)",
              {{"size", "INTEGER"}});
  // Needs `size` in the table first. An index that is absent and one without `size` both end up
  // here, so a stop between the DROP and the CREATE is repaired by the next run.
  if (!contains(table_columns(connection, "PRAGMA index_info(idx_semantic_index_file)"), "size")) {
    // The old index has the same name, so it must go before the new one can be created.
    connection.execute("DROP INDEX IF EXISTS idx_semantic_index_file");
    connection.execute(
        "CREATE INDEX idx_semantic_index_file ON semantic_index(file_path, mtime, size)");
  }
}

}  // namespace quenlow::db::init
