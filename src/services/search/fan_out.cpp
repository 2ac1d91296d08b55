#include "services/search/fan_out.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "support/log/logger.h"

namespace quenlow::services::search {
namespace {

void run_guarded(const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    log::logger("quenlow::services::search")->warn("search source failed: {}", e.what());
  } catch (...) {
    log::logger("quenlow::services::search")->warn("search source failed");
  }
}

}  // namespace

void run_all(std::span<const std::function<void()>> tasks) {
  if (tasks.empty()) return;
  std::vector<std::jthread> threads;
  threads.reserve(tasks.size() - 1);
  // The first task runs here; the others each get a thread.
  for (std::size_t i = 1; i < tasks.size(); ++i) {
    try {
      threads.emplace_back([&task = tasks[i]] { run_guarded(task); });
    } catch (const std::system_error&) {
      run_guarded(tasks[i]);
    }
  }
  run_guarded(tasks[0]);
  // The jthreads join as they go.
}

}  // namespace quenlow::services::search
