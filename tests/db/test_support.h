// Helpers shared by the storage tests: temporary folders, captured log lines and the sqlite3
// command-line shell.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace quenlow::db::testing {

// A fresh folder under the test temp folder, removed with everything in it when dropped.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Collects "target: message" for each record logged to the given targets while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::initializer_list<std::string_view> targets);
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<std::string> lines() const;
  // The same lines, each after its level: "WARN target: message" (TRACE, DEBUG, INFO, WARN, ERROR).
  std::vector<std::string> levelled_lines() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::vector<std::string> targets_;
};

// What `sqlite3 -batch FILE SQL` writes to standard output; fails the test on a non-zero exit.
std::string run_sqlite3(const std::filesystem::path& file, const std::string& sql);

// A plain connection to `file` with the pool's settings.
std::unique_ptr<Connection> open_connection(const std::filesystem::path& file);

// The single integer the statement answers.
std::int64_t scalar(Connection& connection, std::string_view sql);

// Each row of the statement as its columns joined by '|', NULL as "NULL".
std::vector<std::string> rows_of(Connection& connection, std::string_view sql);

// Writes `content` to `path`, creating parent folders.
void write_text(const std::filesystem::path& path, std::string_view content);
// The whole file, or "<missing>".
std::string read_text(const std::filesystem::path& path);

}  // namespace quenlow::db::testing
