// How long a test waits for an event it expects. The wait ends as soon as the event comes, so the
// limit costs nothing on a quiet machine and leaves room for a busy one (two loaded CI cores).
#pragma once

#include <chrono>
#include <thread>

namespace quenlow {

inline constexpr std::chrono::seconds kWaitLimit{60};

// Asks `done` every few milliseconds until it holds; false once `limit` has passed without it.
template <class Predicate>
bool poll_until(Predicate&& done, std::chrono::steady_clock::duration limit = kWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quenlow
