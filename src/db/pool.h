// The database pool: at most a few connections to one file, shared by every task. Copies share
// one pool; it lives as long as its last copy or lease. Its connections share one write path
// (connection.h): reads run side by side, writes one at a time in arrival order.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "db/connection.h"

namespace quenlow::db {

struct PoolOptions {
  std::size_t max_connections = 5;
  // How long acquire() waits for a free connection when all are in use.
  std::chrono::milliseconds acquire_timeout{30'000};
  // How long a statement waits on a database another process has locked.
  std::chrono::milliseconds busy_timeout{5'000};
  // How long a write waits for the pool's write path while another connection writes.
  std::chrono::milliseconds write_timeout{30'000};
};

class Lease;

class Pool {
 public:
  // Opens the pool on `file` and its first connection at once (which creates the file, and its
  // WAL and shared-memory files, owner-only). Throws db::Error.
  static Pool open(const std::filesystem::path& file, const PoolOptions& options = {});

  // A free connection, opening one while fewer than max_connections exist; waits up to
  // acquire_timeout, then throws pool_timed_out(). Any thread.
  Lease acquire() const;

  const std::filesystem::path& file() const;
  std::size_t max_connections() const;
  // Connections opened so far (idle or leased).
  std::size_t open_connections() const;

  struct Shared;

 private:
  explicit Pool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

// One connection held for exclusive use; handed back to the pool when dropped. Move-only.
class Lease {
 public:
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&& other) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  friend class Pool;
  Lease(std::shared_ptr<Pool::Shared> shared, std::unique_ptr<Connection> connection)
      : shared_(std::move(shared)), connection_(std::move(connection)) {}

  std::shared_ptr<Pool::Shared> shared_;
  std::unique_ptr<Connection> connection_;
};

// Where one query runs: a connection taken from a pool for the call, or a connection the
// caller already holds (for statements inside its transaction). Queries take it by value.
class ConnectionRef {
 public:
  ConnectionRef(const Pool& pool) : lease_(pool.acquire()), connection_(&**lease_) {}  // NOLINT
  ConnectionRef(Connection& connection) : connection_(&connection) {}                  // NOLINT
  ConnectionRef(const Lease& lease) : connection_(&*lease) {}                          // NOLINT

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_; }

 private:
  std::optional<Lease> lease_;
  Connection* connection_;
};

}  // namespace quenlow::db
