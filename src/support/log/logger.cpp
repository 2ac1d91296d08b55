/*
 * Keeps one Logger per target in a process-wide registry, with one mutex over the filter and the
 * map. logger gives a new target its level from the current filter, and init replaces the filter
 * and sets the level again on the loggers already handed out, so the two can be called in either
 * order. Until init chooses a stream, the shared sink drops its lines.
 */
#include "support/log/logger.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "support/log/filter.h"
#include "support/log/line_sink.h"

namespace quenlow::log {

namespace {

// A message still to be formatted, so that spdlog formats it under its own error handling.
struct Deferred {
  // Both members only refer to the caller's format and arguments, so a Deferred must not outlive
  // the logging call.
  fmt::string_view format;
  fmt::format_args args;
};

}  // namespace

}  // namespace quenlow::log

template <>
struct fmt::formatter<quenlow::log::Deferred> {
  constexpr auto parse(format_parse_context& context) { return context.begin(); }
  auto format(const quenlow::log::Deferred& message, format_context& context) const {
    return fmt::vformat_to(context.out(), message.format, message.args);
  }
};

namespace quenlow::log {

namespace {

// Process-wide logging state. Never destroyed, so threads may log during exit.
struct Registry {
  std::mutex mutex;
  LogFilter filter = LogFilter::parse("");
  std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
  std::unordered_map<std::string, std::shared_ptr<Logger>> loggers;
};

Registry& registry() {
  static auto* instance = new Registry();
  return *instance;
}

std::string environment_directives() {
  const char* value = std::getenv(kFilterVariable);
  return value ? value : "";
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::kTrace:
      return spdlog::level::trace;
    case Level::kDebug:
      return spdlog::level::debug;
    case Level::kInfo:
      return spdlog::level::info;
    case Level::kWarn:
      return spdlog::level::warn;
    case Level::kError:
      break;
  }
  return spdlog::level::err;
}

}  // namespace

Logger::Logger(std::shared_ptr<spdlog::logger> backend) : backend_(std::move(backend)) {}

void Logger::log(Level level, std::string_view message) {
  // The message is passed as text, not as a format, so braces in it come out unchanged.
  backend_->log(spdlog_level(level), message);
}

const std::string& Logger::name() const {
  return backend_->name();
}

void Logger::write(Level level, fmt::string_view format, fmt::format_args args) {
  backend_->log(spdlog_level(level), "{}", Deferred{format, args});
}

void init(const Options& options) {
  // Directives given in the options win even when empty; the environment is read only without
  // them.
  auto filter =
      LogFilter::parse(options.directives ? *options.directives : environment_directives());
  auto& state = registry();
  std::lock_guard lock(state.mutex);
  state.filter = std::move(filter);
  state.sink->set_output(options.output == Output::kStderr ? stderr : stdout);
  for (auto& [target, logger] : state.loggers) {
    logger->backend().set_level(state.filter.level_for(target));
  }
}

std::shared_ptr<Logger> logger(std::string_view target) {
  auto& state = registry();
  std::lock_guard lock(state.mutex);
  std::string name(target);
  if (auto found = state.loggers.find(name); found != state.loggers.end()) return found->second;
  // A logger spdlog already knows by this name is reused with its own sinks, since registering a
  // second one under the name would throw.
  auto made = spdlog::get(name);
  if (!made) {
    made = std::make_shared<spdlog::logger>(name, state.sink);
    spdlog::initialize_logger(made);
  }
  // Set after initialize_logger, which applies spdlog's own global level.
  made->set_level(state.filter.level_for(target));
  auto front = std::make_shared<Logger>(std::move(made));
  state.loggers.emplace(std::move(name), front);
  return front;
}

}  // namespace quenlow::log
