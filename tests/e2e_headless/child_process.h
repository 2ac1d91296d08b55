// Test helper: a program run as a child process, with pipes on its standard input, output and
// error (the real program with --headless, or the sqlite3 shell).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_limit.h"

namespace quenlow::e2e {

class ChildProcess {
 public:
  // Starts `program` with `args` after its path, and the environment of this process with `env`
  // set over it. Throws std::runtime_error when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs, and reaps it.
  ~ChildProcess();

  // Writes one line (a line feed is added).
  void send(const std::string& line);
  // Ends the child's standard input.
  void close_input();
  // The next line of standard output, none at its end or after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = kWaitLimit);
  // Lines of standard output until one contains `needle` (returned last); all read lines are
  // also kept in lines().
  std::optional<std::string> read_until(const std::string& needle,
                                        std::chrono::milliseconds timeout = kWaitLimit);
  // The child's process id.
  int pid() const { return pid_; }
  // Waits for the exit status (128 + signal for a signal); none after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout = kWaitLimit);
  // Everything written to standard error so far (complete once wait() has answered).
  std::string error_output();

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::mutex errors_mutex_;  // guards errors_, filled by error_reader_
  std::string errors_;
  std::thread error_reader_;
  std::optional<int> status_;
};

}  // namespace quenlow::e2e
