/*
 * Gives the storage tests scratch folders, log capture and short ways to look into a database or a
 * file. TempDir and LogCapture tie their clean-up to scope: one deletes its folder, the other
 * takes its sink off the loggers it was added to. The sink locks around its lists because records
 * may arrive from other threads while a test reads them. scalar and rows_of query through the
 * caller's connection, while run_sqlite3 starts a separate process to read the file from outside.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "db/decode.h"
#include "support/log/logger.h"
#include "support/wait_limit.h"

namespace quenlow::db::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The leading :: picks GoogleTest's TempDir function over the class of the same name in this
  // namespace.
  std::string pattern = (fs::path(::testing::TempDir()) / "quenlow_db_XXXXXX").string();
  // mkdtemp replaces the X's inside the buffer and returns a pointer to it, so pattern must be
  // writable and stay alive until path_ has copied the name.
  const char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // The calls that take ec report errors through it and do not throw, which matters in a
  // destructor.
  std::error_code ec;
  // Folders made read-only by a test must become removable again.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The rights are widened before the iterator moves on, since its next step opens this folder
    // to go into it.
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
  }
  // The walk visits only what is inside the folder, so the folder itself is handled here.
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

class LogCapture::Sink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(mutex_);
    // The name and payload are views that last only for this call, so they are copied. Each record
    // adds one entry to lines_ and one to levels_ under the same lock, which lets levelled_lines
    // pair them by index.
    lines_.push_back(std::string(msg.logger_name.data(), msg.logger_name.size()) + ": " +
                     std::string(msg.payload.data(), msg.payload.size()));
    levels_.push_back(msg.level);
  }
  // The sink interface requires these three. Lines are put together by hand in log, so there is no
  // pattern to apply and nothing to flush.
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::vector<std::string> levelled_lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      lines.push_back(std::string(level_name(levels_[i])) + " " + lines_[i]);
    }
    return lines;
  }

 private:
  static std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace:
        return "TRACE";
      case spdlog::level::debug:
        return "DEBUG";
      case spdlog::level::info:
        return "INFO";
      case spdlog::level::warn:
        return "WARN";
      // Covers both error and critical.
      default:
        return "ERROR";
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<spdlog::level::level_enum> levels_;
};

LogCapture::LogCapture(std::initializer_list<std::string_view> targets)
    : sink_(std::make_shared<Sink>()) {
  for (const auto target : targets) {
    targets_.emplace_back(target);
    log::logger(target)->backend().sinks().push_back(sink_);
  }
}

LogCapture::~LogCapture() {
  for (const auto& target : targets_) {
    auto& sinks = log::logger(target)->backend().sinks();
    // Compares pointers, so only this capture's sink is removed, and a target listed twice loses
    // both of its entries.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
}

std::vector<std::string> LogCapture::lines() const {
  return sink_->lines();
}

std::vector<std::string> LogCapture::levelled_lines() const {
  return sink_->levelled_lines();
}

std::string run_sqlite3(const fs::path& file, const std::string& sql) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    // The SQL shell inherits standard output, so pointing it at the pipe before the exec is what
    // captures its text.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string path = file.string();
    execlp("sqlite3", "sqlite3", "-batch", path.c_str(), sql.c_str(), static_cast<char*>(nullptr));
    // Reached only if the exec fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 makes the status check below fail.
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop would never see the end of the
  // output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // The output is drained before waiting for the child: one that writes more than the pipe holds
  // would block, and waitpid would then never return.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sqlite3 failed: " << sql;
  return text;
}

std::unique_ptr<Connection> open_connection(const fs::path& file) {
  return Connection::open(file, kWaitLimit);
}

std::int64_t scalar(Connection& connection, std::string_view sql) {
  return connection.prepare(sql).fetch_one(
      [](const Row& row) { return get_at<std::int64_t>(row, 0); });
}

std::vector<std::string> rows_of(Connection& connection, std::string_view sql) {
  return connection.prepare(sql).fetch_all([](const Row& row) {
    std::string line;
    for (std::size_t i = 0; i < row.column_count(); ++i) {
      if (i > 0) line += '|';
      // A row of 1, NULL and 'a' gives "1|NULL|a". Reals use the stream's default six significant
      // digits, so 1.0 becomes "1". The default branch takes text and blobs, whose bytes are added
      // unchanged.
      switch (row.storage_class(i)) {
        case StorageClass::kNull:
          line += "NULL";
          break;
        case StorageClass::kInteger:
          line += std::to_string(row.integer(i));
          break;
        case StorageClass::kReal: {
          std::ostringstream number;
          number << row.real(i);
          line += number.str();
          break;
        }
        default:
          line += row.bytes(i);
      }
    }
    return line;
  });
}

void write_text(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quenlow::db::testing
