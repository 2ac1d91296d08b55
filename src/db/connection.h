// One SQLite connection: opened by path, with WAL, foreign keys and a busy timeout, and a cache
// of prepared statements. Used by one thread at a time (the holder of its pool lease).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "db/statement.h"

namespace quenlow::db {

class Connection {
 public:
  // Opens `file` by path (never as a URI; created when missing), then sets
  // "PRAGMA journal_mode=WAL;" and "PRAGMA foreign_keys=ON;". Throws db::Error.
  static std::unique_ptr<Connection> open(const std::filesystem::path& file,
                                          std::chrono::milliseconds busy_timeout);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs `sql` (one or more statements whose rows are discarded). Throws db::Error.
  void execute(std::string_view sql);
  // The statement for `sql`, prepared once per connection and reused; a statement already in
  // use, or one beyond the cache's bound, is prepared for this use only. Throws db::Error.
  Statement prepare(std::string_view sql);
  // True while a transaction is open on this connection.
  bool in_transaction() const;

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK when dropped without commit().
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // COMMIT. Throws db::Error; the transaction is then rolled back when dropped.
  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace quenlow::db
