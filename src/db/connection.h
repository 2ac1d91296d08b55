// One SQLite connection: opened by path, with WAL, foreign keys and a busy timeout, and a cache
// of prepared statements. Used by one thread at a time (the holder of its pool lease).
//
// Writes go through the pool's one write path (WriteGate): a statement that writes, `execute`
// and every explicit transaction take the gate before SQLite's write lock and hand it back once
// the write transaction has ended, so writers of this process queue in order and never see
// "database is locked" from each other.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "db/statement.h"

namespace quenlow::db {

class WriteGate;

// The page size of a file a connection creates: a row of the semantic index (a vector of up to
// 2 048 floats with its text) fits one page whole, so SQLite hands its vector out in place
// instead of gathering it from overflow pages. Older files up to a size move to it at start-up.
inline constexpr int kPageSize = 16'384;

class Connection {
 public:
  // Opens `file` by path (never as a URI; created when missing), then sets the page size (for
  // a new file), "PRAGMA journal_mode=WAL;" and "PRAGMA foreign_keys=ON;". Writes pass `gate`,
  // which every connection of one pool shares (none: a gate of this connection's own). Throws
  // db::Error.
  static std::unique_ptr<Connection> open(const std::filesystem::path& file,
                                          std::chrono::milliseconds busy_timeout,
                                          std::shared_ptr<WriteGate> gate = nullptr);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs `sql` (one or more statements whose rows are discarded) on the write path. Throws
  // db::Error.
  void execute(std::string_view sql);
  // The statement for `sql`, prepared once per connection and reused; a statement already in
  // use, or one beyond the cache's bound, is prepared for this use only. Throws db::Error.
  Statement prepare(std::string_view sql);
  // True while a transaction is open on this connection.
  bool in_transaction() const;

 private:
  friend class Statement;
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  void execute_unguarded(std::string_view sql);
  // Takes the write path unless this connection holds it already. Throws db::Error.
  void begin_write();
  // Hands the write path back once no write statement is active and no transaction is open.
  void settle_write();
  // A statement that writes starts (taking the write path) or has run to its end.
  void start_write_statement();
  void end_write_statement();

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
