// The logging facility: one logger per module-path target ("quenlow::db"), one line per record
// (UTC time, level, target, message), filtered by LogFilter. Never pass tokens,
// Authorization headers or other secrets to a logger. This header needs only fmt's core;
// spdlog stays in the source files.
#pragma once

#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace quenlow::log {

// The environment variable holding the filter directives.
inline constexpr const char* kFilterVariable = "QUENLOW_LOG";

enum class Output { kStdout, kStderr };

enum class Level { kTrace, kDebug, kInfo, kWarn, kError };

struct Options {
  Output output = Output::kStdout;
  // Directives used instead of the environment variable's value.
  std::optional<std::string> directives;
};

// One target's logger. Messages are fmt format strings checked at compile time; a record
// below the target's level is dropped before it is formatted. Any thread.
class Logger {
 public:
  explicit Logger(std::shared_ptr<spdlog::logger> backend);

  template <typename... Args>
  void trace(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::kTrace, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::kDebug, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::kInfo, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::kWarn, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::kError, format, fmt::make_format_args(args...));
  }

  // Logs `message` as it stands, without formatting.
  void log(Level level, std::string_view message);

  // The target this logger writes for.
  const std::string& name() const;

  // The spdlog logger behind this one, for code that adds sinks of its own (tests).
  spdlog::logger& backend() const { return *backend_; }

 private:
  void write(Level level, fmt::string_view format, fmt::format_args args);

  std::shared_ptr<spdlog::logger> backend_;
};

// Installs the output and the filter (environment directives plus "quenlow=debug") and applies
// the filter to every logger made so far. Before the first call records are dropped. Called
// once at start-up; a later call replaces output and filter. Any thread.
void init(const Options& options = {});

// The logger of `target`, made on first use with the current filter's level. Any thread.
std::shared_ptr<Logger> logger(std::string_view target);

}  // namespace quenlow::log
