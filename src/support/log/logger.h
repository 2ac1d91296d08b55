// The logging facility: one spdlog logger per module-path target ("quenlow::db"), one line per
// record (UTC time, level, target, message), filtered by LogFilter. Never pass tokens,
// Authorization headers or other secrets to a logger.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::log {

// The environment variable holding the filter directives.
inline constexpr const char* kFilterVariable = "QUENLOW_LOG";

enum class Output { kStdout, kStderr };

struct Options {
  Output output = Output::kStdout;
  // Directives used instead of the environment variable's value.
  std::optional<std::string> directives;
};

// Installs the output and the filter (environment directives plus "quenlow=debug") and applies
// the filter to every logger made so far. Before the first call records are dropped. Called
// once at start-up; a later call replaces output and filter. Any thread.
void init(const Options& options = {});

// The logger of `target`, made on first use with the current filter's level. Any thread.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace quenlow::log
