/*
 * Runs a program with its three standard streams on pipes and lets the caller talk to it line by
 * line under time limits. The constructor spawns the child and starts a thread that drains
 * standard error, so a child that writes many errors cannot block on a full pipe while the caller
 * waits for its output. Standard output is read on the caller's thread: read_until() repeats
 * read_line(), which cuts lines from buffer_. wait() reaps the child once and keeps the result in
 * status_, which the destructor checks before it kills. Lines can be sent only until
 * close_input().
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace quenlow::e2e {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec keeps the parent's ends out of the child. A child holding the write end of its
  // own input would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken once argv_text is complete, because a growing vector moves its strings and
  // would leave them dangling.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // A map, so that a key in env replaces the inherited one instead of appearing twice. The split
  // is at the first '=': "A=b=c" gives key A and value "b=c".
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [key, value] : env) merged[key] = value;
  std::vector<std::string> env_text;
  for (const auto& [key, value] : merged) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 stay open in the program.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // A name without a slash, such as "sqlite3", is looked up in PATH. The error is the return
  // value, not errno.
  int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; with out[1] or err[1] still open here, the reads would
  // never reach the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) throw std::runtime_error(std::string("spawn failed: ") + strerror(spawned));
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
  error_reader_ = std::thread([this] {
    char chunk[4096];
    for (ssize_t n; (n = read(error_, chunk, sizeof chunk)) > 0;) {
      // The lock covers the append but not the blocking read, so error_output() need not wait for
      // the child to write.
      std::lock_guard lock(errors_mutex_);
      errors_.append(chunk, static_cast<std::size_t>(n));
    }
  });
}

ChildProcess::~ChildProcess() {
  close_input();
  // A child already reaped is not signalled, as its process id may belong to another process by
  // now.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    wait();
  }
  // The join follows the kill, which lets the reader's pipe end, and comes before error_ is
  // closed, since the thread reads from it.
  if (error_reader_.joinable()) error_reader_.join();
  if (output_ >= 0) close(output_);
  if (error_ >= 0) close(error_);
}

void ChildProcess::send(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest = data;
  // A pipe may take only part of the data, so the rest is offered again.
  while (!rest.empty()) {
    ssize_t written = write(input_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("write to the child failed");
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ChildProcess::close_input() {
  if (input_ >= 0) close(input_);
  // The -1 makes a second call harmless, such as the destructor's after a test's own.
  input_ = -1;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered text is looked at before the clock, so a line that has already arrived is returned
    // even with a timeout of 0.
    auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      lines_.push_back(line);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check decides.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(output_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ChildProcess::read_until(const std::string& needle,
                                                    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One deadline covers all the lines, so each gets only the time left. At 0, lines already in
    // the buffer are still searched.
    auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return std::nullopt;
    if (line->find(needle) != std::string::npos) return line;
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // waitpid has no timeout of its own, so it is polled; even a timeout of 0 looks once.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Joining here lets the reader take in the last errors before the status is returned.
      if (error_reader_.joinable()) error_reader_.join();
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ChildProcess::error_output() {
  std::lock_guard lock(errors_mutex_);
  return errors_;
}

}  // namespace quenlow::e2e
