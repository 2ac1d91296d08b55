#include "db/write_gate.h"

#include <sqlite3.h>

#include "db/error.h"

namespace quenlow::db {

void WriteGate::acquire() {
  std::unique_lock lock(mutex_);
  const auto self = std::this_thread::get_id();
  if (held_ && holder_ == self) {
    throw database_error(
        "database is locked (this thread is already writing on another connection)", SQLITE_BUSY);
  }
  // Not first come first served: a writer that is already running takes a free gate at once,
  // which keeps the path busy; at most one waiter per connection of the pool competes.
  if (!freed_.wait_for(lock, timeout_, [&] { return !held_; })) {
    throw database_error("database is locked", SQLITE_BUSY);
  }
  held_ = true;
  holder_ = self;
}

void WriteGate::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  freed_.notify_one();
}

}  // namespace quenlow::db
