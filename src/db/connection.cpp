#include "db/connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "db/prepared_slot.h"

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

std::unique_ptr<PreparedSlot> prepare_slot(sqlite3* db, std::string_view sql, unsigned flags) {
  auto slot = std::make_unique<PreparedSlot>();
  const int rc =
      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &slot->stmt, nullptr);
  if (rc != SQLITE_OK) throw database_error(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
  if (slot->stmt == nullptr) throw database_error("empty statement", SQLITE_MISUSE);
  return slot;
}

}  // namespace

struct Connection::Impl {
  explicit Impl(const std::string& path, int busy_timeout_ms)
      : database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms) {}

  SQLite::Database database;
  // Declared after `database`, so statements are finalised before the connection closes.
  std::unordered_map<std::string, std::unique_ptr<PreparedSlot>, TextHash, std::equal_to<>> cache;
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& file,
                                             std::chrono::milliseconds busy_timeout) {
  // An absolute path never starts with "file:", so SQLite cannot take it for a URI.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  std::unique_ptr<Connection> connection;
  try {
    connection.reset(new Connection(std::make_unique<Impl>(
        (ec ? file : absolute).string(), static_cast<int>(busy_timeout.count()))));
  } catch (const SQLite::Exception& e) {
    throw error_of(e);
  }
  connection->execute("PRAGMA journal_mode=WAL;");
  connection->execute("PRAGMA foreign_keys=ON;");
  return connection;
}

void Connection::execute(std::string_view sql) {
  try {
    impl_->database.exec(std::string(sql));
  } catch (const SQLite::Exception& e) {
    throw error_of(e);
  }
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3* db = impl_->database.getHandle();
  const auto found = impl_->cache.find(sql);
  const bool cached = found != impl_->cache.end();
  if (cached && !found->second->in_use) return Statement(found->second.get(), nullptr);
  if (cached || impl_->cache.size() >= kCacheLimit) {
    auto slot = prepare_slot(db, sql, 0);
    PreparedSlot* raw = slot.get();
    return Statement(raw, std::move(slot));
  }
  auto slot = prepare_slot(db, sql, SQLITE_PREPARE_PERSISTENT);
  PreparedSlot* raw = slot.get();
  impl_->cache.emplace(std::string(sql), std::move(slot));
  return Statement(raw, nullptr);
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
