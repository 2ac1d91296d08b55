// Running the searches of one call at once: each on a thread of its own, all joined before the
// call goes on, so none outlives the call.
#pragma once

#include <functional>
#include <span>

namespace quenlow::services::search {

// Runs every task, at once, and returns when all have finished. A task that throws is logged
// at WARN (target quenlow::services::search) and counts as finished. When no thread can be
// started, the task runs on the calling thread.
void run_all(std::span<const std::function<void()>> tasks);

}  // namespace quenlow::services::search
