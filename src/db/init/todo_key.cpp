#include "db/init/todo_key.h"

#include <cstdint>
#include <string>

#include "db/decode.h"
#include "support/log/logger.h"

namespace quenlow::db::init {

namespace {

// The table of the creation statement, under a temporary name.
constexpr std::string_view kCreateRekeyed = R"(CREATE TABLE todos_rekeyed (
    id TEXT,
    chat_id TEXT NOT NULL,
    content TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    depends_on TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (chat_id, id),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))";

constexpr std::string_view kCopyRows =
    "INSERT INTO todos_rekeyed (rowid, id, chat_id, content, status, depends_on, created_at) "
    "SELECT rowid, id, chat_id, content, status, depends_on, created_at FROM todos ORDER BY rowid";

bool has_per_chat_key(Connection& connection) {
  std::int64_t chat_id_pk = 0;
  std::int64_t id_pk = 0;
  std::int64_t key_columns = 0;
  auto statement = connection.prepare("PRAGMA table_info(todos)");
  while (const Row* row = statement.next()) {
    const auto pk = get<std::int64_t>(*row, "pk");
    if (pk == 0) continue;
    ++key_columns;
    const auto name = get<std::string>(*row, "name");
    if (name == "chat_id") chat_id_pk = pk;
    if (name == "id") id_pk = pk;
  }
  return key_columns == 2 && chat_id_pk == 1 && id_pk == 2;
}

// Turns foreign-key enforcement off for the connection and back on when dropped.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& connection) : connection_(connection) {
    connection_.execute("PRAGMA foreign_keys=OFF;");
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    try {
      connection_.execute("PRAGMA foreign_keys=ON;");
    } catch (const Error&) {
      // Start-up reports the connection's failure on its next statement.
    }
  }

 private:
  Connection& connection_;
};

}  // namespace

bool migrate_todo_key(Connection& connection) {
  if (has_per_chat_key(connection)) return false;
  // The pragma has no effect inside a transaction, so it is set around it.
  ForeignKeysOff foreign_keys_off(connection);
  Transaction transaction(connection);
  connection.execute(kCreateRekeyed);
  const auto rows = connection.prepare(kCopyRows).run();
  connection.execute("DROP TABLE todos");
  connection.execute("ALTER TABLE todos_rekeyed RENAME TO todos");
  transaction.commit();
  log::logger("quenlow::db::init")->info("todos per-chat key migration finished: {} rows", rows);
  return true;
}

}  // namespace quenlow::db::init
