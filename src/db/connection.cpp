#include "db/connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "db/prepared_slot.h"
#include "db/write_gate.h"

namespace quenlow::db {

namespace {

// Statements kept prepared per connection; the system's statement texts are constants, so this
// only bounds what texts built at run time could grow to.
constexpr std::size_t kCacheLimit = 128;

// Looks statements up by their text without copying it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

Error error_of(const SQLite::Exception& e) {
  return database_error(e.what(), e.getExtendedErrorCode());
}

bool starts_with_word(std::string_view sql, std::string_view word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\n' || sql[i] == '\r')) {
    ++i;
  }
  if (sql.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = sql[i + k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[k]) return false;
  }
  return true;
}

// Whether the statement runs on the write path: it changes the database, or it opens a
// transaction (which SQLite counts as read-only, though the statements inside it write).
bool writes(sqlite3_stmt* stmt, std::string_view sql) {
  return sqlite3_stmt_readonly(stmt) == 0 || starts_with_word(sql, "BEGIN") ||
         starts_with_word(sql, "SAVEPOINT");
}

std::unique_ptr<PreparedSlot> prepare_slot(sqlite3* db, std::string_view sql, unsigned flags) {
  auto slot = std::make_unique<PreparedSlot>();
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &slot->stmt, nullptr);
  if (rc != SQLITE_OK) throw database_error(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
  if (slot->stmt == nullptr) throw database_error("empty statement", SQLITE_MISUSE);
  slot->writes = writes(slot->stmt, sql);
  return slot;
}

}  // namespace

struct Connection::Impl {
  Impl(const std::string& path, int busy_timeout_ms, std::shared_ptr<WriteGate> write_gate)
      : database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms),
        gate(std::move(write_gate)) {}

  SQLite::Database database;
  std::shared_ptr<WriteGate> gate;
  bool writing = false;   // this connection holds the gate
  int active_writes = 0;  // write statements started and not yet run to their end
  // Declared after `database`, so statements are finalised before the connection closes.
  std::unordered_map<std::string, std::unique_ptr<PreparedSlot>, TextHash, std::equal_to<>> cache;
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() {
  if (!impl_ || !impl_->writing) return;
  // Closed first, so SQLite has rolled back whatever was open before the next writer goes.
  auto gate = std::move(impl_->gate);
  impl_.reset();
  gate->release();
}

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& file,
                                             std::chrono::milliseconds busy_timeout,
                                             std::shared_ptr<WriteGate> gate) {
  if (!gate) gate = std::make_shared<WriteGate>(busy_timeout);
  // An absolute path never starts with "file:", so SQLite cannot take it for a URI.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  std::unique_ptr<Connection> connection;
  try {
    connection.reset(new Connection(std::make_unique<Impl>(
        (ec ? file : absolute).string(), static_cast<int>(busy_timeout.count()), std::move(gate))));
  } catch (const SQLite::Exception& e) {
    throw error_of(e);
  }
  // Settings of this connection alone (the file is already in WAL mode after the first one):
  // they need not wait for another connection's write. The page size only takes on a file
  // that has no page yet, so it comes before WAL mode writes the first one.
  connection->execute_unguarded("PRAGMA page_size=" + std::to_string(kPageSize));
  connection->execute_unguarded("PRAGMA journal_mode=WAL;");
  connection->execute_unguarded("PRAGMA foreign_keys=ON;");
  return connection;
}

void Connection::execute(std::string_view sql) {
  begin_write();
  try {
    execute_unguarded(sql);
  } catch (...) {
    settle_write();
    throw;
  }
  settle_write();
}

void Connection::execute_unguarded(std::string_view sql) {
  try {
    impl_->database.exec(std::string(sql));
  } catch (const SQLite::Exception& e) {
    throw error_of(e);
  }
}

void Connection::begin_write() {
  if (impl_->writing) return;
  impl_->gate->acquire();
  impl_->writing = true;
}

void Connection::settle_write() {
  if (!impl_->writing || impl_->active_writes > 0 || in_transaction()) return;
  impl_->writing = false;
  impl_->gate->release();
}

void Connection::start_write_statement() {
  begin_write();
  ++impl_->active_writes;
}

void Connection::end_write_statement() {
  --impl_->active_writes;
  settle_write();
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3* db = impl_->database.getHandle();
  const auto found = impl_->cache.find(sql);
  const bool cached = found != impl_->cache.end();
  if (cached && !found->second->in_use) return Statement(this, found->second.get(), nullptr);
  if (cached || impl_->cache.size() >= kCacheLimit) {
    auto slot = prepare_slot(db, sql, 0);
    PreparedSlot* raw = slot.get();
    return Statement(this, raw, std::move(slot));
  }
  auto slot = prepare_slot(db, sql, SQLITE_PREPARE_PERSISTENT);
  PreparedSlot* raw = slot.get();
  impl_->cache.emplace(std::string(sql), std::move(slot));
  return Statement(this, raw, nullptr);
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(impl_->database.getHandle()) == 0;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  connection_.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_ || !connection_.in_transaction()) return;
  try {
    connection_.execute("ROLLBACK");
  } catch (const Error&) {
    // The connection reports the failure on its next statement.
  }
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  open_ = false;
}

}  // namespace quenlow::db
