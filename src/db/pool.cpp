#include "db/pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The database and its WAL and shared-memory files hold chats and memory: owner-only. SQLite
// gives the files it creates beside the database the database file's mode, so the file is
// created 0600 before SQLite opens it; files left readable by earlier versions are narrowed.
void restrict_database_files(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);  // otherwise SQLite reports the failure
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string path = file.native() + suffix;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
      ::chmod(path.c_str(), info.st_mode & 0700);
    }
  }
}

}  // namespace

Pool Pool::open(const std::filesystem::path& file, const PoolOptions& options) {
  restrict_database_files(file);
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
