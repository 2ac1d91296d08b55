// Waiting on a condition with a stop token and an optional deadline: the one wait loop the
// channels share.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "support/runtime/blocking.h"

namespace quenlow::runtime::detail {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

enum class WaitOutcome { kReady, kCancelled, kTimedOut };

// Waits on `cv` (with `lock` held) until `ready()` holds, `stop` is requested or `deadline`
// passes. `ready()` is checked first, so a ready condition wins over cancellation. A wait that
// has to block counts as a blocking wait of the task pool.
template <class Predicate>
WaitOutcome wait_on(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                    std::stop_token stop, Deadline deadline, Predicate ready) {
  if (ready()) return WaitOutcome::kReady;
  BlockingScope blocking;
  bool ok = deadline ? cv.wait_until(lock, stop, *deadline, ready) : cv.wait(lock, stop, ready);
  if (ok) return WaitOutcome::kReady;
  if (stop.stop_requested()) return WaitOutcome::kCancelled;
  return WaitOutcome::kTimedOut;
}

}  // namespace quenlow::runtime::detail
