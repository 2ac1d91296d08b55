// The last bytes a child writes to one of its output streams, read on a thread of its own, so
// the child never blocks on a full pipe however much it writes and nobody has to poll it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "support/file/unique_fd.h"
#include "support/process/command.h"

namespace quenlow::process {

class OutputTail {
 public:
  // What is kept: at most the capacity, the newest bytes; `cut` when older ones were dropped.
  struct Text {
    std::string bytes;
    bool cut = false;
  };

  // Makes the pipe. Throws Error with the system's text. Any thread.
  explicit OutputTail(std::size_t capacity);
  OutputTail(const OutputTail&) = delete;
  OutputTail& operator=(const OutputTail&) = delete;
  // Stops reading and joins the reader.
  ~OutputTail();

  // The pipe's write end, for a Command's stream; valid until start().
  Stdio stdio() const;
  // Closes this process's copy of the write end and starts the reader. Call once, after the
  // child has been spawned (or failed to spawn).
  void start();
  // What is kept, after waiting at most `bound` for the pipe's end (every writer closed it: the
  // child and whatever it started have gone). Any thread.
  Text text(std::chrono::milliseconds bound);

 private:
  void read_loop();

  const std::size_t capacity_;
  file::UniqueFd read_end_;
  file::UniqueFd write_end_;
  file::UniqueFd wake_;  // eventfd: the destructor's stop signal to the reader

  std::mutex mutex_;  // guards kept_, cut_ and ended_
  std::condition_variable changed_;
  std::string kept_;
  bool cut_ = false;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace quenlow::process
