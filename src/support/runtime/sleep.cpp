/*
 * Builds cancellable sleeps and periodic ticks on a condition variable that only a deadline or a
 * stop request ends.
 */
#include "support/runtime/sleep.h"

#include <condition_variable>
#include <mutex>

#include "support/runtime/blocking.h"

namespace quenlow::runtime {

bool sleep_until(std::chrono::steady_clock::time_point deadline, const CancellationToken& token) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  BlockingScope blocking;
  // The predicate stays false, so a spurious wakeup goes back to waiting.
  wake.wait_until(lock, token.stop_token(), deadline, [] { return false; });
  return !token.is_cancelled();
}

bool sleep_for(std::chrono::steady_clock::duration duration, const CancellationToken& token) {
  return sleep_until(std::chrono::steady_clock::now() + duration, token);
}

Interval::Interval(std::chrono::steady_clock::duration period)
    : period_(period), next_(std::chrono::steady_clock::now() + period) {}

bool Interval::tick(const CancellationToken& token) {
  if (!sleep_until(next_, token)) return false;
  auto now = std::chrono::steady_clock::now();
  next_ += period_;
  // With a period of 10 and a tick due at 100, waking at 105 leaves 110; waking at 125 gives 135.
  if (next_ <= now) next_ = now + period_;
  return true;
}

}  // namespace quenlow::runtime
