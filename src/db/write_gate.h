// The one write path of a database file in this process: a lock that the connection about to
// write takes before SQLite's own write lock and holds until its write transaction has ended.
// Writers of this process then wait here, on a condition variable, instead of in SQLite's busy
// handler, which retries on a timer and answers "database is locked" once its time-out has
// passed, as it does under a burst of writes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quenlow::db {

class WriteGate {
 public:
  explicit WriteGate(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;

  // Waits for the gate. Throws db::Error "database is locked" when it stays taken for the whole
  // time-out, or at once when the calling thread holds it already (through another connection:
  // that wait would never end). Any thread.
  void acquire();
  // Frees the gate and wakes one waiter. Only by its holder.
  void release();

 private:
  std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable freed_;
  bool held_ = false;       // guarded by mutex_
  std::thread::id holder_;  // guarded by mutex_; meaningful while held_
};

}  // namespace quenlow::db
