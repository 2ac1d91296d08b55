#include "db/pool.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "db/write_gate.h"

namespace quenlow::db {

struct Pool::Shared {
  std::filesystem::path file;
  PoolOptions options;
  std::shared_ptr<WriteGate> gate;
  std::mutex mutex;
  std::condition_variable returned;
  std::vector<std::unique_ptr<Connection>> idle;  // guarded by mutex
  std::size_t opened = 0;                         // guarded by mutex; idle, leased or opening
};

Pool Pool::open(const std::filesystem::path& file, const PoolOptions& options) {
  auto shared = std::make_shared<Shared>();
  shared->file = file;
  shared->options = options;
  if (shared->options.max_connections == 0) shared->options.max_connections = 1;
  shared->gate = std::make_shared<WriteGate>(options.write_timeout);
  shared->idle.push_back(Connection::open(file, options.busy_timeout, shared->gate));
  shared->opened = 1;
  return Pool(std::move(shared));
}

Lease Pool::acquire() const {
  std::unique_lock lock(shared_->mutex);
  const auto ready = [&] {
    return !shared_->idle.empty() || shared_->opened < shared_->options.max_connections;
  };
  if (!shared_->returned.wait_for(lock, shared_->options.acquire_timeout, ready)) {
    throw pool_timed_out();
  }
  if (!shared_->idle.empty()) {
    auto connection = std::move(shared_->idle.back());
    shared_->idle.pop_back();
    return Lease(shared_, std::move(connection));
  }
  ++shared_->opened;
  lock.unlock();
  try {
    return Lease(shared_,
                 Connection::open(shared_->file, shared_->options.busy_timeout, shared_->gate));
  } catch (...) {
    lock.lock();
    --shared_->opened;
    lock.unlock();
    shared_->returned.notify_one();
    throw;
  }
}

const std::filesystem::path& Pool::file() const {
  return shared_->file;
}

std::size_t Pool::max_connections() const {
  return shared_->options.max_connections;
}

std::size_t Pool::open_connections() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->opened;
}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Lease returned(std::move(*this));
    shared_ = std::move(other.shared_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

Lease::~Lease() {
  if (!connection_) return;
  if (connection_->in_transaction()) {
    // A transaction left open by its holder must not leak into the next lease.
    try {
      connection_->execute("ROLLBACK");
    } catch (const Error&) {
      std::lock_guard lock(shared_->mutex);
      --shared_->opened;
      connection_.reset();
    }
  }
  if (connection_) {
    std::lock_guard lock(shared_->mutex);
    shared_->idle.push_back(std::move(connection_));
  }
  shared_->returned.notify_one();
}

}  // namespace quenlow::db
