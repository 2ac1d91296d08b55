#include "support/log/logger.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "support/log/filter.h"
#include "support/log/line_sink.h"

namespace quenlow::log {

namespace {

// Process-wide logging state. Never destroyed, so threads may log during exit.
struct Registry {
  std::mutex mutex;
  LogFilter filter = LogFilter::parse("");
  std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
  static auto* instance = new Registry();
  return *instance;
}

std::string environment_directives() {
  const char* value = std::getenv(kFilterVariable);
  return value ? value : "";
}

}  // namespace

void init(const Options& options) {
  auto filter =
      LogFilter::parse(options.directives ? *options.directives : environment_directives());
  auto& state = registry();
  std::lock_guard lock(state.mutex);
  state.filter = std::move(filter);
  state.sink->set_output(options.output == Output::kStderr ? stderr : stdout);
  for (auto& [target, logger] : state.loggers) logger->set_level(state.filter.level_for(target));
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  auto& state = registry();
  std::lock_guard lock(state.mutex);
  std::string name(target);
  if (auto found = state.loggers.find(name); found != state.loggers.end()) return found->second;
  auto made = spdlog::get(name);
  if (!made) {
    made = std::make_shared<spdlog::logger>(name, state.sink);
    spdlog::initialize_logger(made);
  }
  made->set_level(state.filter.level_for(target));
  state.loggers.emplace(std::move(name), made);
  return made;
}

}  // namespace quenlow::log
